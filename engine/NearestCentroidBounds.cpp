/*
 * Carries distance bounds from one pass over the points to the next. After reset sizes the tables,
 * beginPass must run before the points of a pass are looked at: it compares the centroids with the
 * kept copy and adds their moves to the per-cluster drops. A point's bound is then its stored
 * value minus its cluster's drop sum, which stillNearest tests and record replaces. The first pass
 * has nothing to compare with, so every point needs record there.
 */
#include "NearestCentroidBounds.h"

#include <algorithm>
#include <cmath>

#include "Distance.h"
#include "ObjectTables.h"

float NearestCentroidBounds::roundedDown(double v) {
  float f = static_cast<float>(v);
  // The cast rounds to nearest and may land above v: 0.1 becomes about 0.1000000015, so the next
  // float towards zero, about 0.099999994, is taken.
  if (static_cast<double>(f) > v) f = std::nextafter(f, 0.0f);
  return f;
}

void NearestCentroidBounds::reset(uint32_t pointCount, uint32_t clusterCount,
                                  uint32_t pointDimension, uint32_t minimumClusters) {
  dimension = pointDimension;
  // A coordinate difference rounded to single precision is off by at most 2^-24 of itself,
  // so its square by about 2^-23; the squares are exact in double, and their sum in index
  // order adds at most 2^-53 per term. Twice the sum of both leaves room for the roundings
  // of the bound arithmetic itself.
  relativeError = 0x1p-22 + static_cast<double>(dimension) * 0x1p-52;
  havePrevious = false;
  usable = false;
  largestMovesSoFar = 0.0;
  if (clusterCount < std::max(minimumClusters, 2u) || pointCount == 0) {
    // Swapping with an empty vector gives the memory back, and an empty nearest is what makes
    // enabled() false.
    std::vector<uint32_t>().swap(nearest);
    std::vector<float>().swap(raised);
    std::vector<double>().swap(drops);
    std::vector<float>().swap(previousCentroids);
    return;
  }
  sizeTable(nearest, {pointCount}, "the nearest clusters of the expected points");
  sizeTable(raised, {pointCount}, "the distance bounds of the expected points");
  sizeTable(drops, {clusterCount}, "the bound drops of the clusters");
  std::fill(raised.begin(), raised.end(), 0.0f);
  std::fill(drops.begin(), drops.end(), 0.0);
  sizeTable(previousCentroids, {clusterCount, dimension}, "the centroids of the last pass");
}

void NearestCentroidBounds::beginPass(const std::vector<UCluster>& clusters) {
  if (!enabled()) return;
  usable = false;
  if (clusters.size() * size_t{dimension} != previousCentroids.size()) return;
  for (const UCluster& cluster : clusters) {
    if (cluster.getCentroid().getDimension() != dimension) return;
  }
  // Must come before keepCentroids, which overwrites the positions the moves are measured from.
  if (havePrevious) measureMoves(clusters);
  keepCentroids(clusters);
  havePrevious = true;
}

void NearestCentroidBounds::measureMoves(const std::vector<UCluster>& clusters) {
  largestMove = secondMove = 0.0;
  largestMover = 0;
  for (uint32_t j = 0; j < clusters.size(); ++j) {
    const std::span<const float> before(previousCentroids.data() + size_t{j} * dimension,
                                        dimension);
    const double squared = powerDistance(coordinatesOf(clusters[j].getCentroid()), before, 2);
    // Leaves usable false and the drops unchanged, so older bounds miss this move and each point
    // needs record in this pass.
    if (!std::isfinite(squared)) return;
    const double move = std::sqrt(squared) * (1.0 + relativeError);
    if (move > largestMove) {
      secondMove = largestMove;
      largestMove = move;
      largestMover = j;
    } else if (move > secondMove) {
      secondMove = move;
    }
  }
  // Rounded up, so that the drops a point takes between two passes are never too small.
  for (uint32_t j = 0; j < drops.size(); ++j) {
    // With moves 3, 1 and 2, points of the first cluster drop by 2, since their own centroid's
    // move does not count, and all others by 3.
    const double move = j == largestMover ? secondMove : largestMove;
    drops[j] = (drops[j] + move) * (1.0 + roundingSlack);
  }
  largestMovesSoFar = (largestMovesSoFar + largestMove) * (1.0 + roundingSlack);
  usable = true;
}

void NearestCentroidBounds::keepCentroids(const std::vector<UCluster>& clusters) {
  float* kept = previousCentroids.data();
  for (const UCluster& cluster : clusters) {
    const float* centroid = cluster.getCentroid().coordinateData();
    for (uint32_t i = 0; i < dimension; ++i) *kept++ = centroid[i];
  }
}

double NearestCentroidBounds::lowerBoundAfterMoves(uint32_t point) {
  const double bound = currentLowerBound(point);
  // Also true for NaN. The stored 0 keeps hasBound false until record gives the point a new bound.
  if (!(bound > 0.0)) {
    raised[point] = 0.0f;
    return 0.0;
  }
  return bound;
}

bool NearestCentroidBounds::stillNearest(uint32_t point, double best) {
  const double bound = lowerBoundAfterMoves(point);
  if (!(bound > 0.0)) return false;
  // Every other cluster's computed squared distance is at least this.
  const double otherDistancesFrom = bound * bound * (1.0 - relativeError);
  // Strict, so a possible tie goes to the full computation. Leaving rounding aside, a bound of 3
  // keeps the cluster at 8.9 but not at 9.
  return best < otherDistancesFrom;
}

void NearestCentroidBounds::record(uint32_t point, uint32_t cluster, const double* distances,
                                   uint32_t count) {
  if (!enabled()) return;
  nearest[point] = cluster;
  double second = INFINITY;
  bool finite = true;
  for (uint32_t j = 0; j < count; ++j) {
    // Checked separately because a NaN fails the comparison below and would otherwise go
    // unnoticed.
    finite = finite && std::isfinite(distances[j]);
    if (j != cluster && distances[j] < second) second = distances[j];
  }
  const double lower = std::sqrt(second) * (1.0 - relativeError);
  // Adding the drops so far cancels those from before this pass: a distance of 5 at drop sum 2 is
  // stored as 7, and once the sum reaches 3 the bound reads 4.
  raised[point] = finite ? roundedDown((lower + drops[cluster]) * (1.0 - roundingSlack)) : 0.0f;
}
