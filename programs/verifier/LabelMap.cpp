#include "LabelMap.h"

#include <algorithm>

LabelMap::LabelMap(uint32_t dimension, uint32_t expectedClusters) : dimension(dimension) {
  labels.reserve(expectedClusters);
  ascending.reserve(expectedClusters);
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

// After every centroid less than or equal to the new one, so that equal centroids keep
// their file order. The coordinates read are finite, which makes the order total and a
// binary search equal to walking down from the end of the list.
uint32_t LabelMap::insertionPosition(const double* coordinates) const {
  const auto after = std::upper_bound(
      ascending.begin(), ascending.end(), coordinates, [&](const double* row, uint32_t cluster) {
        return compareCentroids(centroid(cluster), row, dimension) > 0;
      });
  return static_cast<uint32_t>(after - ascending.begin());
}

void LabelMap::addCentroid(const double* coordinates) {
  const uint32_t index = size();
  const uint32_t j = insertionPosition(coordinates);
  centroids.insert(centroids.end(), coordinates, coordinates + dimension);
  ascending.insert(ascending.begin() + j, index);
  // The new entry still holds its own number, so these two steps exchange the entries at
  // `index` and j; the entries between them stay where they are.
  labels.push_back(index);
  labels[index] = labels[j];
  labels[j] = index;
}

void LabelMap::dropCentroids() {
  std::vector<double>().swap(centroids);
  std::vector<uint32_t>().swap(ascending);
}
