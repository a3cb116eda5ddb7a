#include "LabelMap.h"

#include <algorithm>
#include <numeric>

LabelMap::LabelMap(uint32_t dimension, uint32_t expectedClusters) : dimension(dimension) {
  centroids.reserve(static_cast<size_t>(expectedClusters) * dimension);
}

LabelMap::~LabelMap() = default;

int LabelMap::compareCentroids(const double* a, const double* b, uint32_t length) {
  for (uint32_t p = 0; p < length; ++p) {
    if (b[p] > a[p]) return -1;
    if (b[p] < a[p]) return +1;
  }
  return 0;
}

void LabelMap::addCentroid(const double* coordinates) {
  centroids.insert(centroids.end(), coordinates, coordinates + dimension);
  ++clusters;
}

// A stable sort keeps equal centroids in file order. The coordinates read are finite,
// which makes the order a strict weak one.
void LabelMap::rankCentroids() {
  std::vector<uint32_t> ascending(clusters);
  std::iota(ascending.begin(), ascending.end(), uint32_t{0});
  std::stable_sort(ascending.begin(), ascending.end(), [&](uint32_t a, uint32_t b) {
    return compareCentroids(centroid(a), centroid(b), dimension) < 0;
  });
  labels.assign(clusters, 0);
  for (uint32_t rank = 0; rank < clusters; ++rank) labels[ascending[rank]] = rank;
  std::vector<double>().swap(centroids);
}
