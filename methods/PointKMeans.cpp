/*
 * Runs k-means over a row-major float array, with centroids and sums held in double. Seeding
 * copies distinct points into the centroid array, whose length then fixes the real k and the size
 * of the sums and counts. Each pass labels all points against unmoved centroids and only then
 * moves them, so the order of the points within a pass cannot sway a label.
 */
#include "PointKMeans.h"

#include <algorithm>

namespace {

double squaredDistance(const float* x, const double* c, uint32_t dimension) {
  double squared = 0.0;
  for (uint32_t l = 0; l < dimension; ++l) {
    const double d = static_cast<double>(x[l]) - c[l];
    squared = squared + d * d;
  }
  return squared;
}

std::vector<double> firstDistinctPoints(std::span<const float> points, uint32_t dimension,
                                        uint32_t k) {
  std::vector<double> seeds;
  const size_t count = points.size() / dimension;
  uint32_t found = 0;
  for (size_t i = 0; i < count && found < k; ++i) {
    const float* x = points.data() + i * dimension;
    bool repeated = false;
    for (uint32_t c = 0; c < found && !repeated; ++c) {
      // Widening a float to double is exact, so this compares coordinates without tolerance.
      // One-dimensional points 1, 1, 2 with k = 2 give the seeds 1 and 2.
      repeated = std::equal(x, x + dimension, seeds.begin() + size_t{c} * dimension,
                            [](float a, double b) { return static_cast<double>(a) == b; });
    }
    if (repeated) continue;
    seeds.insert(seeds.end(), x, x + dimension);
    ++found;
  }
  return seeds;
}

}  // namespace

PointClustering clusterPoints(std::span<const float> points, uint32_t dimension, uint32_t k,
                              uint32_t maxPasses) {
  PointClustering result;
  const size_t count = points.size() / dimension;
  result.centroids = firstDistinctPoints(points, dimension, k);
  result.k = static_cast<uint32_t>(result.centroids.size() / dimension);
  // No cluster has this label, so the first pass counts as a change whenever there are points, and
  // the seeds are moved at least once if a pass is allowed.
  result.clusterOf.assign(count, UINT32_MAX);
  std::vector<double> sums(result.centroids.size());
  std::vector<uint64_t> sizes(result.k);
  while (result.passes < maxPasses) {
    ++result.passes;
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
      const float* x = points.data() + i * dimension;
      uint32_t best = 0;
      double bestDistance = squaredDistance(x, result.centroids.data(), dimension);
      for (uint32_t c = 1; c < result.k; ++c) {
        const double d =
            squaredDistance(x, result.centroids.data() + size_t{c} * dimension, dimension);
        if (d < bestDistance) {
          bestDistance = d;
          best = c;
        }
      }
      changed = changed || result.clusterOf[i] != best;
      result.clusterOf[i] = best;
    }
    // Unchanged labels would give the same sums, so another move would leave the centroids as they
    // are.
    if (!changed) break;
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(sizes.begin(), sizes.end(), 0);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t c = result.clusterOf[i];
      double* sum = sums.data() + size_t{c} * dimension;
      const float* x = points.data() + i * dimension;
      for (uint32_t l = 0; l < dimension; ++l) sum[l] = sum[l] + x[l];
      ++sizes[c];
    }
    for (uint32_t c = 0; c < result.k; ++c) {
      // Dividing 0 by 0 would give NaN, and a NaN centroid in cluster 0 would win every point,
      // since no distance compares below it.
      if (sizes[c] == 0) continue;
      for (uint32_t l = 0; l < dimension; ++l) {
        result.centroids[size_t{c} * dimension + l] =
            sums[size_t{c} * dimension + l] / static_cast<double>(sizes[c]);
      }
    }
  }
  return result;
}
