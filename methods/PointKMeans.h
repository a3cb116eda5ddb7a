#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Lloyd's k-means on exact points (row after row), for clustering one possible world: the
// first k distinct points in order as the seeds, then passes that give every point to its
// nearest centroid (squared distance in double, ties to the lower cluster) and move every
// centroid to its points' mean, until no point changes cluster or `maxPasses` passes were
// made. A cluster that loses every point keeps its centroid. Single-threaded, so that many
// worlds run side by side; the result depends on nothing but the points and k.
struct PointClustering {
  std::vector<uint32_t> clusterOf;
  // k x dimension, row after row; k lowered to the distinct points when there are fewer.
  std::vector<double> centroids;
  uint32_t k = 0;
  uint32_t passes = 0;
};

PointClustering clusterPoints(std::span<const float> points, uint32_t dimension, uint32_t k,
                              uint32_t maxPasses);
