#pragma once

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

#include "CentroidCycleWatch.h"
#include "ExpectedPointAssignment.h"
#include "ObjectAssignment.h"
#include "PrunedAssignment.h"
#include "SampleAssignment.h"
#include "UCluster.h"
#include "UData.h"
#include "UObject.h"
#include "UTuple.h"

class ResultLine;

// An assignment rule decides where one sample (variant A) or one whole object (variants B
// to D) goes, charges the cluster and appends the sample ids to its members. A rule may
// also have a preparation step, run once after seeding, and a closing step, run once after
// the last pass.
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
concept AssignmentRule = AssignsSamples<Rule> || AssignsObjects<Rule>;

// The state of one clustering run: k clusters, their centroids, members and costs, and the
// run's total cost. Every variant runs in the same frame: seeding, the rule's preparation,
// passes until no centroid moves (or the centroids return to an earlier set), the total
// cost, the rule's closing step. The dataset is never held in memory: every step rewinds
// the reader and reads the objects one at a time.
class UKMeans {
 public:
  // No cluster is created before seeding: k comes from the user and may far exceed what a
  // dataset can seed.
  explicit UKMeans(uint32_t k);
  virtual ~UKMeans();

  // Seeds the centroids with the first samples of the first objects in file order,
  // skipping a sample equal to a centroid already chosen, and lowers k to the number of
  // seeds found.
  void initialize(UData& reader);

  // The assignment rules on their own (the clusters must be seeded).
  uint32_t assignSample(const UTuple& sample);
  uint32_t assignObject(const UObject& object);
  uint32_t assignWithPruning(const UObject& object, PrunedAssignment& rule);
  uint32_t assignByExpectedPoint(const UObject& object, const ExpectedPointAssignment& rule);

  // One pass each; true when some centroid moved.
  bool iterateBySample(UData& reader);
  bool iterateByObject(UData& reader);
  bool iterateWithPruning(UData& reader, PrunedAssignment& rule);
  bool iterateByExpectedPoint(UData& reader, const ExpectedPointAssignment& rule);

  // Whole runs of variants A to D. Variant C prints "prun:<count>" on standard output.
  void runBySample(UData& reader);
  void runByObject(UData& reader);
  void runWithPruning(UData& reader);
  void runByExpectedPoint(UData& reader);

  // The frame itself, for any rule.
  template <AssignmentRule Rule>
  void run(Rule& rule, UData& reader);
  template <AssignmentRule Rule>
  bool iterate(Rule& rule, UData& reader);

  // The first cluster whose members hold the sample id; k when none does.
  uint32_t clusterIndexOf(uint32_t sampleId) const;
  // The result file: header, one line per cluster, then every object and sample of the
  // dataset with each sample's cluster. Leaves the stream's state to the caller.
  void writeResult(std::ostream& out, UData& reader) const;

  uint32_t getK() const { return k; }
  double getTotalCost() const { return totalCost; }
  const std::vector<UCluster>& getClusters() const { return clusters; }
  UCluster& getCluster(uint32_t index);
  // Whether the last run stopped because its centroids cycle, and the passes it made.
  bool stoppedOnCycle() const { return cycled; }
  uint32_t passCount() const { return passes; }

 private:
  void rejectRunWithoutClusters(const UData& reader) const;
  void requireClusters(const UData& reader) const;
  template <AssignmentRule Rule>
  void computeMeans(Rule& rule, UData& reader);
  void startPass(uint32_t dimension);
  void accumulate(uint32_t cluster, const UTuple& sample);
  void accumulateObject(uint32_t cluster, const UObject& object);
  void turnSumsIntoMeans();
  void keepCentroidOfEmptyCluster(uint32_t cluster);
  bool meansEqualCentroids() const;
  bool moveCentroids();
  void addCostsToTotal();
  void writeClusterLine(ResultLine& line, std::ostream& out, uint32_t index,
                        uint32_t dimension) const;

  uint32_t k;
  double totalCost = 0.0;
  std::vector<UCluster> clusters;
  // Per cluster, the coordinate sums of a pass and then its means; sized once per run.
  std::vector<UTuple> accumulators;
  CentroidCycleWatch cycleWatch;
  bool cycled = false;
  uint32_t passes = 0;
};

template <AssignmentRule Rule>
void UKMeans::run(Rule& rule, UData& reader) {
  rejectRunWithoutClusters(reader);
  initialize(reader);
  if constexpr (requires { rule.prepare(reader, std::as_const(clusters)); }) {
    rule.prepare(reader, std::as_const(clusters));
  }
  cycled = false;
  passes = 0;
  cycleWatch.start(clusters);
  while (true) {
    computeMeans(rule, reader);
    ++passes;
    if (meansEqualCentroids()) break;
    // Stop before moving, so that the centroids, members and costs left behind all belong
    // to the last pass.
    if (cycleWatch.returnsToSavedSet(accumulators)) {
      cycled = true;
      break;
    }
    moveCentroids();
    cycleWatch.afterMove(clusters);
  }
  addCostsToTotal();
  if constexpr (requires { rule.close(); }) rule.close();
}

template <AssignmentRule Rule>
bool UKMeans::iterate(Rule& rule, UData& reader) {
  computeMeans(rule, reader);
  return moveCentroids();
}

// One pass up to the new means: every object is read and assigned, and every sample adds
// its coordinates to the accumulator of the cluster it went to.
template <AssignmentRule Rule>
void UKMeans::computeMeans(Rule& rule, UData& reader) {
  requireClusters(reader);
  startPass(reader.getDimension());
  if constexpr (requires { rule.beginPass(std::as_const(clusters)); }) {
    rule.beginPass(std::as_const(clusters));
  }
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
  turnSumsIntoMeans();
}

inline void UKMeans::accumulate(uint32_t cluster, const UTuple& sample) {
  float* sum = accumulators[cluster].coordinateData();
  const float* x = sample.coordinateData();
  const uint32_t dimension = accumulators[cluster].getDimension();
  for (uint32_t l = 0; l < dimension; ++l) sum[l] = sum[l] + x[l];
}
