#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "UCluster.h"

// Lets a rule that assigns fixed points to their nearest centroid skip most distances once
// the centroids settle. Per point it keeps the cluster it went to and a lower bound on its
// true Euclidean distance to every other centroid. When the centroids move, the bound
// drops by the farthest move among the other centroids (the triangle inequality); while
// the point's computed squared distance to its cluster stays below the bound, no other
// cluster can be nearer, and only that one distance is needed.
//
// The drops are not written back point by point: each cluster keeps the sum of the drops
// its points have taken since the run began, and a point keeps its bound plus that sum as
// it stood when the bound was computed. A pass then only reads a point's table entry.
//
// The answers are exactly those of computing every distance: the bounds hold for the
// real distances, and the test leaves a margin larger than the rounding of any computed
// squared distance, so that a kept cluster's computed distance is strictly below every
// other computed distance. Whatever is not finite turns the bounds off, for that point or
// for the pass.
//
// Every point must be looked at once in every pass: either kept (stillNearest) or placed
// afresh (record).
class NearestCentroidBounds {
 public:
  // One rounding of a double operation is at most 2^-53 of its result; this factor covers a
  // few of them, and the relative error bound covers far more.
  static constexpr double roundingSlack = 0x1p-50;
  // The largest float not above v (v >= 0), so that a bound stays a bound when it is
  // stored.
  static float roundedDown(double v);

  // With few clusters computing every distance costs about what the bookkeeping does, so
  // the bounds are kept only for more clusters than this.
  static constexpr uint32_t fewestClusters = 5;

  // Drops every bound; sizes the tables for `pointCount` points when there are enough
  // clusters, else frees them.
  void reset(uint32_t pointCount, uint32_t clusterCount, uint32_t dimension,
             uint32_t minimumClusters = fewestClusters);
  // Takes the centroids of the coming pass and how far each moved since the last one.
  void beginPass(const std::vector<UCluster>& clusters);

  // Whether the tables are kept at all (enough clusters and points).
  bool enabled() const { return !nearest.empty(); }
  // Whether the bounds can answer for `point` in this pass, and the cluster they kept.
  bool hasBound(uint32_t point) const { return usable && raised[point] > 0.0f; }
  uint32_t previousCluster(uint32_t point) const { return nearest[point]; }
  // Lowers the point's bound by the moves of this pass; true when its previous cluster,
  // at computed squared distance `best`, is still certainly the nearest.
  bool stillNearest(uint32_t point, double best);
  // Lowers the point's bound by the moves of this pass and returns it: the real
  // Euclidean distance from the point to every centroid but its previous cluster's is at
  // least this. 0 when nothing is known.
  double lowerBoundAfterMoves(uint32_t point);
  // The real squared distance lies within this relative error of the computed one.
  double getSquareError() const { return relativeError; }
  // Whether this pass's moves are known: every bound holds in it.
  bool movesKnown() const { return usable; }
  // The sum of every pass's largest move since the run began (rounded up): neither any
  // centroid's own way since any earlier pass nor any point's bound drop since then is
  // more than the difference of this sum between the two passes.
  double getLargestMovesSoFar() const { return largestMovesSoFar; }
  // The point's bound in this pass as lowerBoundAfterMoves gives it, without dropping it.
  double currentLowerBound(uint32_t point) const {
    return (static_cast<double>(raised[point]) - drops[nearest[point]]) * (1.0 - roundingSlack);
  }
  // After computing every distance: the cluster chosen and all the squared distances.
  void record(uint32_t point, uint32_t cluster, const double* distances, uint32_t count);

 private:
  void measureMoves(const std::vector<UCluster>& clusters);
  void keepCentroids(const std::vector<UCluster>& clusters);

  uint32_t dimension = 0;
  // Relative error bound of a computed squared distance against the real one, doubled.
  double relativeError = 0.0;
  std::vector<uint32_t> nearest;
  // Per point: its bound when computed plus its cluster's drops until then, rounded down
  // to single precision (half the memory, and still a bound); 0 for none.
  std::vector<float> raised;
  // Per cluster: the drops of its points' bounds over the passes so far, rounded up.
  std::vector<double> drops;
  // Centroids of the last pass, cluster by cluster.
  std::vector<float> previousCentroids;
  bool havePrevious = false;
  // Whether this pass's moves are known (every centroid finite, same clusters as before).
  bool usable = false;
  // The two largest moves of this pass and the cluster of the largest.
  double largestMove = 0.0;
  double secondMove = 0.0;
  uint32_t largestMover = 0;
  double largestMovesSoFar = 0.0;
};
