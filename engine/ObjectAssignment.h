#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "CentroidBlock.h"
#include "Distance.h"
#include "NearestCentroidBounds.h"
#include "RecordStore.h"
#include "RunSettings.h"
#include "UCluster.h"
#include "UData.h"

// Variant B: the whole object goes to the centroid with the smallest expected squared
// Euclidean distance over its samples, and is charged that expected distance. Needs at
// least one cluster.
//
// Over records held in memory the rule keeps distance bounds. With an object's probability
// mass W > 0 (no probability negative) and weighted sample sum m, its expected squared
// distance to a centroid c is W |c - m/W|^2 plus a term that does not depend on c. So the
// object is represented by q, m/W rounded to single precision, and the bounds of
// NearestCentroidBounds on |c - q| tell when the cluster it went to last time is still
// nearest by a margin that covers every rounding: of q, of the bounds, and of the expected
// distances themselves, which are then not computed at all. Where the margin does not
// decide, the squared distances from q to every centroid rule out, by the same margin,
// the clusters that cannot come out smallest, and the rule's own expected distances are
// computed only for those left (none when one is left); the charged cost is computed
// after the run. The choices are the same bit for bit.
class ObjectAssignment {
 public:
  // Without the bounds every pass computes every expected distance.
  explicit ObjectAssignment(bool keepDistanceBounds = true)
      : keepDistanceBounds(keepDistanceBounds) {}

  // Loads the records, and over them computes what the bounds need.
  void prepare(UData& reader, const std::vector<UCluster>& clusters);
  // The centroids stay put for a pass: their block is built once per pass.
  void beginPass(const std::vector<UCluster>& clusters) {
    centroidBlock.rebuild(clusters);
    bounds.beginPass(clusters);
    centroidsInReach = everyCentroidInReach(clusters);
  }
  void finish(RunReport&) {}

  struct Scratch {
    std::vector<double> distances;
    std::vector<double> expected;
    // The squared distances from the object's q to every centroid, and the clusters they
    // leave in the running.
    std::vector<double> toPoint;
    std::vector<uint32_t> candidates;
  };
  // Within a pass, after beginPass.
  uint32_t assign(const ObjectRecord& object, uint32_t row, const std::vector<UCluster>& clusters,
                  Scratch& scratch);
  double charge(const ObjectRecord& object, uint32_t row, uint32_t cluster,
                const std::vector<UCluster>& clusters) const;
  void collect(Scratch&) {}

 private:
  // Every sample coordinate and every centroid coordinate must lie below this in magnitude
  // for the bounds: then no coordinate difference overflows, and no expected distance,
  // however large its probabilities, is ever 0 * infinity.
  static constexpr double reach = 0x1p99;
  // What underflow may take off a computed squared distance: under 2^-1074 per coordinate,
  // in fewer than 2^32 coordinates. Rounded up to a normal number, which costs no margin
  // that matters and keeps subnormal operands, slow on some processors, out of every pass.
  static constexpr double squareUnderflow = 0x1p-1000;
  // The relative error of a computed expected distance over n samples: the coordinate
  // differences in single precision, the sums of their squares, the products with the
  // probabilities and the sum over the samples.
  static double expectedDistanceError(uint32_t dimension, uint32_t sampleCount) {
    return 0x1p-22 + (static_cast<double>(dimension) + sampleCount + 8.0) * 0x1p-51;
  }

  // What the bounds need of one object; mass < 0 when no bound holds for it.
  struct Representative {
    double mass = -1.0;
    // An upper bound on |q - m/W| in real arithmetic.
    double offset = 0.0;
    // An upper bound on (the term that does not depend on c) / W.
    double spread = 0.0;
    // Absolute rounding of the expected distances (underflow), divided by W.
    double floor = 0.0;
  };
  static Representative representativeOf(const ObjectRecord& object, float* q);
  // Whether every centroid has the objects' dimension and lies in reach (see reach).
  bool everyCentroidInReach(const std::vector<UCluster>& clusters) const;
  std::span<const float> pointOf(uint32_t row) const {
    return {points.data() + size_t{row} * dimension, dimension};
  }
  bool keptClusterDecides(uint32_t row, uint32_t sampleCount, double squaredToKept);
  double keptSide(const Representative& r, uint32_t sampleCount, double squaredToKept) const;
  uint32_t boundedChoice(const ObjectRecord& object, uint32_t row,
                         const std::vector<UCluster>& clusters, Scratch& scratch) const;
  uint32_t smallestAmongCandidates(const ObjectRecord& object,
                                   const std::vector<UCluster>& clusters, uint32_t count,
                                   Scratch& scratch) const;
  uint32_t everyExpectedDistance(const ObjectRecord& object, const std::vector<UCluster>& clusters,
                                 Scratch& scratch) const;

  bool keepDistanceBounds;
  uint32_t dimension = 0;
  std::vector<float> points;  // objects x dimension: each object's q
  std::vector<Representative> representatives;
  NearestCentroidBounds bounds;
  CentroidBlock centroidBlock;
  bool centroidsInReach = false;
};

inline uint32_t ObjectAssignment::assign(const ObjectRecord& object, uint32_t row,
                                         const std::vector<UCluster>& clusters, Scratch& scratch) {
  const bool bounded = row < representatives.size() && representatives[row].mass > 0.0;
  if (!bounded) return everyExpectedDistance(object, clusters, scratch);
  if (bounds.hasBound(row)) {
    const uint32_t kept = bounds.previousCluster(row);
    const double squared =
        powerDistance(pointOf(row), coordinatesOf(clusters[kept].getCentroid()), 2);
    if (keptClusterDecides(row, object.sampleCount, squared)) return kept;
  }
  const uint32_t k = static_cast<uint32_t>(clusters.size());
  if (scratch.toPoint.size() < k) {
    scratch.distances.resize(k);
    scratch.expected.resize(k);
    scratch.toPoint.resize(k);
    scratch.candidates.resize(k);
  }
  centroidBlock.squaredDistances(pointOf(row), clusters, scratch.toPoint.data());
  const uint32_t index = boundedChoice(object, row, clusters, scratch);
  bounds.record(row, index, scratch.toPoint.data(), k);
  return index;
}

// Cluster a is chosen over cluster j when its computed expected distance is below j's.
// In real arithmetic E_j = W r_j^2 + S with r_j = |c_j - m/W| and S >= 0 the same for
// every j, and a computed E_j lies within a relative error delta of E_j (all terms are
// non-negative; no difference overflows within reach) plus an absolute floor for
// underflow. With r_a <= rho and r_j >= L it suffices that
//   W rho^2 (1 + delta) + 2 delta S + floor < W L^2 (1 - delta),
// divided by W below; both sides get a further margin for their own rounding. This is
// the left side, from the computed squared distance from q to c_a; infinite where the
// expected distance to c_a could come near overflow, so that it decides nothing.
inline double ObjectAssignment::keptSide(const Representative& r, uint32_t sampleCount,
                                         double squaredToKept) const {
  const double delta = expectedDistanceError(dimension, sampleCount);
  const double rho =
      std::sqrt(squaredToKept * (1.0 + bounds.getSquareError()) + squareUnderflow) + r.offset;
  if (!(r.mass * (rho * rho + r.spread) < 0x1p1000)) return INFINITY;
  return (rho * rho * (1.0 + delta) + 2.0 * delta * r.spread + r.floor) * (1.0 + 0x1p-45);
}

// The kept cluster decides when the bound L on every other cluster's distance satisfies
// the inequality above.
inline bool ObjectAssignment::keptClusterDecides(uint32_t row, uint32_t sampleCount,
                                                 double squaredToKept) {
  const Representative& r = representatives[row];
  const double others = bounds.lowerBoundAfterMoves(row) - r.offset;
  if (!(others > 0.0) || !centroidsInReach) return false;
  const double delta = expectedDistanceError(dimension, sampleCount);
  const double other = others * others * (1.0 - delta) * (1.0 - 0x1p-45);
  return keptSide(r, sampleCount, squaredToKept) < other;
}
