#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "CentroidCycleWatch.h"
#include "RecordPasses.h"
#include "RunSettings.h"
#include "UCluster.h"
#include "UData.h"
#include "UObject.h"
#include "UTuple.h"

// An assignment rule decides where one sample (variant A) or one whole object (variants B
// to D) goes, charges the cluster and appends the sample ids to its members. Every rule
// has all four steps, spelled out empty where it needs none, so that a misspelled or
// mismatched step is an error rather than a step silently skipped:
// - prepare(reader, clusters): once after seeding, with the seeded clusters;
// - beginPass(clusters): at the start of every pass, with the centroids of that pass;
// - assign(sample or object, clusters): within a pass, once for every sample or object;
// - finish(report): once after the last pass, adding what only the rule knows.
template <class Rule>
concept HasRunSteps = requires(Rule& rule, UData& reader, const std::vector<UCluster>& clusters,
                               RunReport& report) {
  { rule.prepare(reader, clusters) } -> std::same_as<void>;
  { rule.beginPass(clusters) } -> std::same_as<void>;
  { rule.finish(report) } -> std::same_as<void>;
};
template <class Rule>
concept AssignsSamples = requires(Rule& rule, const UTuple& sample,
                                  std::vector<UCluster>& clusters) {
  { rule.assign(sample, clusters) } -> std::same_as<uint32_t>;
};
template <class Rule>
concept AssignsObjects = requires(Rule& rule, const UObject& object,
                                  std::vector<UCluster>& clusters) {
  { rule.assign(object, clusters) } -> std::same_as<uint32_t>;
};
template <class Rule>
concept AssignmentRule = HasRunSteps<Rule> &&(AssignsSamples<Rule> || AssignsObjects<Rule>);

// The state of one clustering run: k clusters, their centroids, members and costs, and the
// run's total cost. Every variant runs in the same frame: seeding, the rule's preparation,
// passes until no centroid moves (or the centroids return to an earlier set, or the pass
// limit is reached), the total cost, the rule's closing step. The run takes the reader as
// the program has loaded it (UData::loadRecords) and makes no copy of the dataset: each step
// reads the reader's records in place when it holds them all, and otherwise rewinds it and
// reads the objects one at a time. The engine computes and never prints; the result file
// is ResultWriter's.
class UKMeans {
 public:
  // No cluster is created before seeding: k comes from the user and may far exceed what a
  // dataset can seed.
  explicit UKMeans(uint32_t k);

  // Seeds the centroids with the first samples of the first objects in file order,
  // skipping a sample equal to a centroid already chosen, and lowers k to the number of
  // seeds found.
  void seedWithFirstSamples(UData& reader);
  // Seeds with the given centroids (distinct, of the dataset's dimension); k becomes their
  // number.
  void seedWith(const std::vector<UTuple>& seeds);

  // One whole run with `rule`. A centroid, cost or total cost that is not finite stops the
  // run with a Failure (status 2) naming the cluster and the pass.
  template <AssignmentRule Rule>
  RunReport clusterWith(Rule& rule, UData& reader, const RunSettings& settings = {});
  // One pass on seeded clusters, with the rule already prepared; true when some centroid
  // moved.
  template <AssignmentRule Rule>
  bool iterate(Rule& rule, UData& reader);

  uint32_t getK() const { return k; }
  double getTotalCost() const { return totalCost; }
  const std::vector<UCluster>& getClusters() const { return clusters; }
  // For assigning through a rule outside a run.
  std::vector<UCluster>& getClusters() { return clusters; }
  UCluster& getCluster(uint32_t index);

 private:
  void seed(UData& reader, const RunSettings& settings);
  void rejectRunWithoutClusters(const UData& reader) const;
  void requireClusters(const UData& reader) const;
  template <AssignmentRule Rule>
  void computeMeans(Rule& rule, UData& reader);
  template <AssignmentRule Rule>
  void computeMeansInMemory(Rule& rule, UData& reader, RecordPasses<Rule>& passes);
  static uint32_t threadsFor(const RunSettings& settings, uint64_t units);
  void startPass(uint32_t dimension);
  void accumulate(uint32_t cluster, const UTuple& sample);
  void accumulateObject(uint32_t cluster, const UObject& object);
  void turnSumsIntoMeans();
  void keepCentroidOfEmptyCluster(uint32_t cluster);
  void requireFiniteMeans(uint32_t pass) const;
  bool meansEqualCentroids() const;
  uint32_t moveCentroids();
  void addCostsToTotal(uint32_t pass);

  uint32_t k;
  double totalCost = 0.0;
  std::vector<UCluster> clusters;
  // Per cluster, the coordinate sums of a pass and then its means; sized once per run.
  std::vector<UTuple> accumulators;
  // Per cluster, the samples the sums hold.
  std::vector<uint64_t> sampleCounts;
  CentroidCycleWatch cycleWatch;
};

// The passes over records in memory, for a rule that can make them.
template <class Rule>
struct InMemoryPasses {
  struct None {};
  using type = None;
};
template <class Rule>
requires AssignsRecords<Rule>
struct InMemoryPasses<Rule> {
  using type = std::optional<RecordPasses<Rule>>;
};

template <AssignmentRule Rule>
RunReport UKMeans::clusterWith(Rule& rule, UData& reader, const RunSettings& settings) {
  RunReport report;
  report.requestedK = k;
  rejectRunWithoutClusters(reader);
  seed(reader, settings);
  rule.prepare(reader, std::as_const(clusters));
  typename InMemoryPasses<Rule>::type inMemory{};
  if constexpr (AssignsRecords<Rule>) {
    if (const RecordStore* records = reader.records()) {
      const uint64_t units =
          AssignsSampleRecords<Rule> ? records->getSampleCount() : records->getObjectCount();
      inMemory.emplace(*records, k, threadsFor(settings, units), settings.team);
    }
  }
  cycleWatch.start(clusters);
  while (true) {
    if constexpr (AssignsRecords<Rule>) {
      if (inMemory) {
        computeMeansInMemory(rule, reader, *inMemory);
      } else {
        computeMeans(rule, reader);
      }
    } else {
      computeMeans(rule, reader);
    }
    ++report.passes;
    requireFiniteMeans(report.passes);
    const bool settled = meansEqualCentroids();
    // Stop before moving, so that the centroids, members and costs left behind all belong
    // to the last pass.
    report.stoppedOnCycle = !settled && cycleWatch.returnsToSavedSet(accumulators);
    report.stoppedAtPassLimit =
        !settled && !report.stoppedOnCycle && report.passes == settings.maxPasses;
    if (settled || report.stoppedOnCycle || report.stoppedAtPassLimit) {
      if (settings.onPass) settings.onPass({report.passes, 0});
      break;
    }
    const uint32_t moved = moveCentroids();
    cycleWatch.afterMove(clusters);
    if (settings.onPass) settings.onPass({report.passes, moved});
  }
  if constexpr (AssignsRecords<Rule>) {
    if (inMemory) inMemory->fillMembersAndCosts(rule, clusters);
  }
  addCostsToTotal(report.passes);
  rule.finish(report);
  return report;
}

// A pass over the records in memory: the same means as computeMeans, bit for bit; the
// members and costs are left to the end of the run.
template <AssignmentRule Rule>
void UKMeans::computeMeansInMemory(Rule& rule, UData& reader, RecordPasses<Rule>& passes) {
  requireClusters(reader);
  reader.requireUnchangedFile();
  startPass(reader.getDimension());
  rule.beginPass(std::as_const(clusters));
  passes.computeSums(rule, std::as_const(clusters), accumulators, sampleCounts);
  turnSumsIntoMeans();
}

template <AssignmentRule Rule>
bool UKMeans::iterate(Rule& rule, UData& reader) {
  computeMeans(rule, reader);
  return moveCentroids() > 0;
}

// One pass up to the new means: every object is read and assigned, and every sample adds
// its coordinates to the accumulator of the cluster it went to.
template <AssignmentRule Rule>
void UKMeans::computeMeans(Rule& rule, UData& reader) {
  requireClusters(reader);
  startPass(reader.getDimension());
  rule.beginPass(std::as_const(clusters));
  UObject object(0, 0, 0, 1.0);
  reader.rewind();
  while (reader.hasNext()) {
    object = reader.readNext(object);
    if constexpr (AssignsSamples<Rule>) {
      for (uint32_t s = 0; s < object.getSampleCount(); ++s) {
        const UTuple& sample = object.sample(s);
        accumulate(rule.assign(sample, clusters), sample);
      }
    } else {
      accumulateObject(rule.assign(object, clusters), object);
    }
  }
  for (uint32_t i = 0; i < k; ++i) sampleCounts[i] = clusters[i].getMemberCount();
  turnSumsIntoMeans();
}

inline void UKMeans::accumulate(uint32_t cluster, const UTuple& sample) {
  float* sum = accumulators[cluster].coordinateData();
  const float* x = sample.coordinateData();
  const uint32_t dimension = accumulators[cluster].getDimension();
  for (uint32_t l = 0; l < dimension; ++l) sum[l] = sum[l] + x[l];
}
