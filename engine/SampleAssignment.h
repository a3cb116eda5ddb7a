#pragma once

#include <cstdint>
#include <vector>

#include "CentroidBlock.h"
#include "NearestCentroidBounds.h"
#include "RunSettings.h"
#include "UCluster.h"
#include "UData.h"
#include "UTuple.h"

// Variant A: every sample on its own goes to the nearest centroid by squared Euclidean
// distance and is charged its probability times that distance. Needs at least one cluster.
//
// Over records held in memory the samples are fixed points, and the rule keeps the bounds of
// NearestCentroidBounds on them: a sample whose cluster is still certainly the nearest by
// a margin is not measured against the others. With a positive probability, neither too
// small nor too large for its products with the distances to be normal numbers, the
// order of the charged values is that of the distances, and the margin keeps the kept
// cluster's value strictly below every other; anything else computes every distance.
class SampleAssignment {
 public:
  // Without the bounds every pass computes every distance.
  explicit SampleAssignment(bool keepDistanceBounds = true)
      : keepDistanceBounds(keepDistanceBounds) {}

  // Loads the records, and sizes the bounds for their samples.
  void prepare(UData& reader, const std::vector<UCluster>& clusters);
  // The centroids stay put for a pass: their block is built once per pass.
  void beginPass(const std::vector<UCluster>& clusters) {
    centroidBlock.rebuild(clusters);
    bounds.beginPass(clusters);
  }
  // Within a pass, after beginPass.
  uint32_t assign(const UTuple& sample, std::vector<UCluster>& clusters);
  void finish(RunReport&) {}

  // For passes over records held in memory (RecordPasses.h).
  struct Scratch {
    std::vector<double> distances;
    std::vector<double> charges;
  };
  uint32_t assignSampleRecord(const float* sample, double probability, uint64_t index,
                              const std::vector<UCluster>& clusters, Scratch& scratch);
  double chargeSampleRecord(const float* sample, double probability, uint32_t cluster,
                            const std::vector<UCluster>& clusters) const;
  void collect(Scratch&) {}

 private:
  bool keptClusterDecides(uint32_t row, double probability, double best);

  bool keepDistanceBounds;
  NearestCentroidBounds bounds;
  uint64_t boundedSamples = 0;
  CentroidBlock centroidBlock;
  // The sample's squared distance to every centroid; sized once, reused for every sample.
  std::vector<double> distances;
};
