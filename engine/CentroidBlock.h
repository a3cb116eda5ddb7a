#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "UCluster.h"

// The centroids of one pass, laid out for the distance of one point to all of them: in
// groups of four clusters, coordinate by coordinate, the four clusters' values side by
// side, so that four distances advance together on plain vector loads. Each distance still
// sums its coordinates in index order, exactly as powerDistance does.
class CentroidBlock {
 public:
  // Takes the centroids as they are now; they must not move until the next rebuild.
  void rebuild(const std::vector<UCluster>& clusters);
  // distances[j] = powerDistance(point, centroid of cluster j, 2) for every cluster j:
  // from the block when it holds these clusters' centroids (a rule rebuilds it at the
  // start of every pass), else straight from the clusters.
  void squaredDistances(std::span<const float> point, const std::vector<UCluster>& clusters,
                        double* distances) const;

 private:
  static constexpr size_t lanes = 4;

  void fromBlock(std::span<const float> point, double* distances) const;

  size_t count = 0;
  size_t dimensions = 0;
  // group g, coordinate i, lane l at (g * dimensions + i) * lanes + l; lanes past the last
  // cluster repeat it and are never read back.
  std::vector<float> values;
};
