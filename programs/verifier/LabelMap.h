#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The labels of one result file's clusters, built from their centroids in file order.
// Two clusters of different files are taken to be the same cluster when their labels are
// equal.
//
// A cluster's label is the rank of its centroid in ascending lexicographic order over the
// coordinates as printed, centroids that compare equal ranked in file order. So two
// clusterings that agree and list their clusters in another order get the same labels,
// for any number of clusters.
class LabelMap {
 public:
  // `expectedClusters` only sizes the tables ahead; it is never trusted beyond that.
  LabelMap(uint32_t dimension, uint32_t expectedClusters);
  ~LabelMap();

  // The centroid of the next cluster, `dimension` coordinates in file order.
  void addCentroid(const double* coordinates);
  // Ranks the centroids added so far into labels and drops them, which are needed only
  // while the map is built.
  void rankCentroids();

  // The number of clusters added; labels exist once the centroids are ranked.
  uint32_t getClusterCount() const { return clusters; }
  // `cluster` below size().
  uint32_t labelOf(uint32_t cluster) const { return labels[cluster]; }

  // Ascending lexicographic order over the coordinates: -1, 0 or +1. Coordinates that
  // compare neither less nor greater pass on to the next one.
  static int compareCentroids(const double* a, const double* b, uint32_t length);

 private:
  const double* centroid(uint32_t cluster) const {
    return centroids.data() + static_cast<size_t>(cluster) * dimension;
  }

  uint32_t dimension;
  uint32_t clusters = 0;
  std::vector<uint32_t> labels;
  // The centroids in file order while the map is built.
  std::vector<double> centroids;
};
