#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "CentroidBlock.h"
#include "NearestCentroidBounds.h"
#include "RunSettings.h"
#include "UCluster.h"
#include "UData.h"

// Variant A: every sample on its own goes to the nearest centroid by squared Euclidean
// distance and is charged its probability times that distance. Needs at least one cluster.
//
// Over records held in memory the samples are fixed points, and the rule keeps the bounds of
// NearestCentroidBounds on them: a sample whose cluster is still certainly the nearest by
// a margin is not measured against the others. With a positive probability, neither too
// small nor too large for its products with the distances to be normal numbers, the
// order of the charged values is that of the distances, and the margin keeps the kept
// cluster's value strictly below every other; anything else computes every distance.
//
// An object whose samples were all looked at in a pass also keeps its slack: the least,
// over its samples, of the bound on the distance to the other clusters less the distance
// to the sample's own (an upper bound on it, widened by the margin). Neither can change by
// more than the largest move of a pass, so while the slack exceeds the largest moves since
// then (times two and the margin), every sample would pass the kept-cluster test above,
// and the object is not looked at at all: its samples keep their clusters without being
// read. The slack also leaves out any object with a probability outside the test's range
// and any sample whose bound is too small for its products to stay normal numbers.
class SampleAssignment {
 public:
  // Without the bounds every pass computes every distance.
  explicit SampleAssignment(bool keepDistanceBounds = true)
      : keepDistanceBounds(keepDistanceBounds) {}

  // Loads the records, and sizes the bounds for their samples.
  void prepare(UData& reader, const std::vector<UCluster>& clusters);
  // The centroids stay put for a pass: their block is built once per pass.
  void beginPass(const std::vector<UCluster>& clusters);
  void finish(RunReport&) {}

  struct Scratch {
    std::vector<double> distances;
    std::vector<double> charges;
    // The least slack of the samples of the object being looked at.
    double objectSlack = std::numeric_limits<double>::infinity();
  };
  // Whether every sample of the object keeps its cluster in this pass without being looked
  // at; otherwise each is assigned, and closeObject follows the last.
  bool keepsObject(uint32_t object) const {
    return !objectSlacks.empty() && objectSlacks[object] > slackNeeded;
  }
  void closeObject(uint32_t object, Scratch& scratch);
  // Within a pass, after beginPass; `index` is the sample's among all samples.
  uint32_t assignSample(const float* sample, double probability, uint64_t index,
                        const std::vector<UCluster>& clusters, Scratch& scratch);
  double chargeSample(const float* sample, double probability, uint32_t cluster,
                      const std::vector<UCluster>& clusters) const;
  void collect(Scratch&) {}

 private:
  bool keptClusterDecides(double bound, double probability, double best);
  // The sample's share of its object's slack: its bound less its widened distance.
  double sampleSlack(double probability, double bound, double best) const;

  bool keepDistanceBounds;
  NearestCentroidBounds bounds;
  uint64_t boundedSamples = 0;
  CentroidBlock centroidBlock;
  // Per object: its slack when its samples were last looked at plus the slack the moves
  // up to then took, rounded down; 0 for none. Empty without bounds.
  std::vector<float> objectSlacks;
  // The slack the moves up to this pass take: an object keeps its samples' clusters when
  // its entry is above it. Infinite in a pass without known moves.
  double slackNeeded = std::numeric_limits<double>::infinity();
  double movesTakenSoFar = 0.0;
};
