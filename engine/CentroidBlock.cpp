/*
 * Lays the centroids out in interleaved groups of four and computes one point's squared distances
 * to them from that layout. A rebuild copies the coordinates, so the later distance calls only
 * read this copy. When the sizes do not match the copy, the distances are computed from the
 * clusters themselves.
 */
#include "CentroidBlock.h"

#include <algorithm>
#include <cmath>

#include "Distance.h"

void CentroidBlock::rebuild(const std::vector<UCluster>& clusters) {
  count = clusters.size();
  dimensions = count == 0 ? 0 : clusters[0].getCentroid().getDimension();
  const size_t groups = (count + lanes - 1) / lanes;
  values.resize(groups * dimensions * lanes);
  for (size_t g = 0; g < groups; ++g) {
    for (size_t l = 0; l < lanes; ++l) {
      // With 6 clusters there are 2 groups, and lanes 2 and 3 of the second repeat cluster 5.
      const size_t j = std::min(g * lanes + l, count - 1);
      const float* centroid = clusters[j].getCentroid().coordinateData();
      for (size_t i = 0; i < dimensions; ++i)
        values[(g * dimensions + i) * lanes + l] = centroid[i];
    }
  }
}

void CentroidBlock::squaredDistances(std::span<const float> point,
                                     const std::vector<UCluster>& clusters,
                                     double* distances) const {
  // Only sizes are compared, so moved centroids go unnoticed until the next rebuild.
  if (clusters.size() == count && point.size() == dimensions && count > 0) {
    fromBlock(point, distances);
  } else {
    squaredDistancesToCentroids(point, clusters, distances);
  }
}

void CentroidBlock::fromBlock(std::span<const float> point, double* distances) const {
  const float* x = point.data();
  const float* block = values.data();
  for (size_t first = 0; first < count; first += lanes) {
    double sums[lanes] = {0.0, 0.0, 0.0, 0.0};
    // The block pointer runs on from group to group, matching the order rebuild wrote.
    for (size_t i = 0; i < dimensions; ++i, block += lanes) {
      for (size_t l = 0; l < lanes; ++l) {
        const float diff = x[i] - block[l];
        const double m = std::fabs(diff);
        sums[l] = sums[l] + m * m;
      }
    }
    const size_t last = std::min(count - first, lanes);
    for (size_t l = 0; l < last; ++l) distances[first + l] = sums[l];
  }
}
