#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "AssignmentRule.h"
#include "CentroidCycleWatch.h"
#include "InMemoryPasses.h"
#include "RunSettings.h"
#include "StreamedPasses.h"
#include "UCluster.h"
#include "UData.h"
#include "UTuple.h"

// The state of one clustering run: k clusters, their centroids, members and costs, and the
// run's total cost. Every variant runs in the same frame: seeding, the rule's preparation,
// passes until no centroid moves (or the centroids return to an earlier set, or the pass
// limit is reached), the total cost, the rule's closing step. The run takes the reader as
// the program has loaded it (UData::loadRecords) and makes no copy of the dataset: its passes
// read the reader's records in place when it holds them all (InMemoryPasses), and
// otherwise rewind it and have it stage a block of records at a time (StreamedPasses);
// either way the rule sees records. The engine computes and never prints; the result file is
// ResultWriter's.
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

  uint32_t getK() const { return k; }
  double getTotalCost() const { return totalCost; }
  const std::vector<UCluster>& getClusters() const { return clusters; }
  // For assigning through a rule outside a run.
  std::vector<UCluster>& getClusters() { return clusters; }
  UCluster& getCluster(uint32_t index);

 private:
  // The same run over one share of a dataset among several processes (SharedRun.h).
  template <class Link>
  friend class SharedRun;

  void seed(UData& reader, const RunSettings& settings);
  void rejectRunWithoutClusters(const UData& reader) const;
  void requireClusters(const UData& reader) const;
  // The passes of a run: over the records in memory when the reader holds them all, else
  // over the reader.
  template <AssignmentRule Rule>
  using PassSchedule = std::variant<StreamedPasses<Rule>, InMemoryPasses<Rule>>;
  template <AssignmentRule Rule>
  void schedulePasses(PassSchedule<Rule>& passes, UData& reader, const RunSettings& settings);
  template <AssignmentRule Rule, class Schedule>
  void computeMeans(Rule& rule, UData& reader, Schedule& passes);
  static uint32_t threadsFor(const RunSettings& settings, uint64_t units);
  void startPass(uint32_t dimension);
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

template <AssignmentRule Rule>
RunReport UKMeans::clusterWith(Rule& rule, UData& reader, const RunSettings& settings) {
  RunReport report;
  report.requestedK = k;
  rejectRunWithoutClusters(reader);
  seed(reader, settings);
  rule.prepare(reader, std::as_const(clusters));
  PassSchedule<Rule> passes(std::in_place_type<StreamedPasses<Rule>>, reader, 1);
  schedulePasses(passes, reader, settings);
  cycleWatch.start(clusters);
  while (true) {
    std::visit([&](auto& schedule) { computeMeans(rule, reader, schedule); }, passes);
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
  std::visit([&](auto& schedule) { schedule.fillMembersAndCosts(rule, clusters); }, passes);
  addCostsToTotal(report.passes);
  rule.finish(report);
  return report;
}

template <AssignmentRule Rule>
void UKMeans::schedulePasses(PassSchedule<Rule>& passes, UData& reader,
                             const RunSettings& settings) {
  const RecordStore* records = reader.records();
  if (records == nullptr) {
    // From the spill file in place, the threads share the reading as they share records in
    // memory. A pass that stages its blocks reads on one thread, and by default takes no
    // more: on a busy machine the threads waiting for the next block cost the reading
    // thread more than they save (at K = 8 on a million objects). A count the user chose
    // is taken.
    const uint32_t threads = threadsFor(settings, reader.getObjectCount());
    passes.template emplace<StreamedPasses<Rule>>(reader, threads, settings.team,
                                                  settings.threads > 1 ? threads : 1);
    return;
  }
  const uint64_t units =
      AssignsSamples<Rule> ? records->getSampleCount() : records->getObjectCount();
  passes.template emplace<InMemoryPasses<Rule>>(*records, k, threadsFor(settings, units),
                                                settings.team);
}

// One pass up to the new means: every object is assigned, and every sample adds its
// coordinates to the sums of the cluster it went to.
template <AssignmentRule Rule, class Schedule>
void UKMeans::computeMeans(Rule& rule, UData& reader, Schedule& passes) {
  requireClusters(reader);
  reader.requireUnchangedFile();
  startPass(reader.getDimension());
  rule.beginPass(std::as_const(clusters));
  passes.computeSums(rule, clusters, accumulators, sampleCounts);
  turnSumsIntoMeans();
}
