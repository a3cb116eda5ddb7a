#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "CentroidBlock.h"
#include "Distance.h"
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
  // least = the smaller of the two; a value that is not a number wins, so that it spoils
  // the object's slack.
  static void takeLeast(double& least, double value) {
    if (!(value >= least)) least = value;
  }
  // The probabilities whose products with the distances the kept-cluster test can order.
  static bool inTestedRange(double probability) {
    return probability >= 0x1p-500 && probability <= 0x1p500;
  }
  // How much wider than the distance to its cluster a sample's bound must be: room for the
  // rounding of the computed distances, as the kept-cluster test leaves it.
  static double widening(double squareError) { return 1.0 + 4.0 * squareError; }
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

inline uint32_t SampleAssignment::assignSample(const float* sample, double probability,
                                               uint64_t index,
                                               const std::vector<UCluster>& clusters,
                                               Scratch& scratch) {
  const uint32_t k = static_cast<uint32_t>(clusters.size());
  const uint32_t dimension = clusters[0].getCentroid().getDimension();
  const std::span<const float> point(sample, dimension);
  const bool bounded = index < boundedSamples;
  const uint32_t row = static_cast<uint32_t>(index);
  if (bounded && bounds.hasBound(row)) {
    const uint32_t kept = bounds.previousCluster(row);
    const double best = powerDistance(point, coordinatesOf(clusters[kept].getCentroid()), 2);
    const double bound = bounds.lowerBoundAfterMoves(row);
    if (keptClusterDecides(bound, probability, best)) {
      if (!objectSlacks.empty())
        takeLeast(scratch.objectSlack, sampleSlack(probability, bound, best));
      return kept;
    }
  }
  if (scratch.distances.size() < k) {
    scratch.distances.resize(k);
    scratch.charges.resize(k);
  }
  centroidBlock.squaredDistances(point, clusters, scratch.distances.data());
  for (uint32_t j = 0; j < k; ++j) scratch.charges[j] = probability * scratch.distances[j];
  const uint32_t chosen = indexOfSmallest(scratch.charges.data(), k);
  if (bounded) {
    bounds.record(row, chosen, scratch.distances.data(), k);
    if (!objectSlacks.empty()) {
      takeLeast(scratch.objectSlack,
                sampleSlack(probability, bounds.currentLowerBound(row), scratch.distances[chosen]));
    }
  }
  return chosen;
}

// The sample passes the kept-cluster test in a later pass while the moves since this one
// take less than this: the bound then still exceeds the distance, both moved, by the
// widening. Probabilities outside the test's range give nothing.
inline double SampleAssignment::sampleSlack(double probability, double bound, double best) const {
  if (!inTestedRange(probability)) return -1.0;
  constexpr double slack = NearestCentroidBounds::roundingSlack;
  const double error = bounds.getSquareError();
  const double distanceAbove = std::sqrt(best) * (1.0 + error) * (1.0 + slack);
  return bound * (1.0 - 2.0 * slack) - widening(error) * distanceAbove * (1.0 + slack);
}

// The computed distances of the other clusters are above best by a relative margin far
// larger than one rounding, so that the products with a probability p > 0 keep their
// order as long as they are normal numbers.
inline bool SampleAssignment::keptClusterDecides(double bound, double probability, double best) {
  if (!(bound > 0.0)) return false;
  const double others = bound * bound * (1.0 - bounds.getSquareError());
  return best < others && inTestedRange(probability) && probability * others >= 0x1p-1000 &&
         probability * best < 0x1p1000;
}
