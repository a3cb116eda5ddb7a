#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The labels of one result file's clusters, built from their centroids in file order.
// Two clusters of different files are taken to be the same cluster when their labels are
// equal.
//
// Each new centroid goes into an ascending list after every centroid less than or equal
// to it, at position j; its cluster then exchanges labels with the entry at j. For one or
// two clusters that makes every label its centroid's rank; from three clusters on the
// labels follow the exchange and are not always the ranks (ranks 1, 2, 0 give labels
// 2, 1, 0). Result files of other runs are compared by exactly this rule, so it is kept.
class LabelMap {
 public:
  // `expectedClusters` only sizes the tables ahead; it is never trusted beyond that.
  LabelMap(uint32_t dimension, uint32_t expectedClusters);
  virtual ~LabelMap();

  // The centroid of the next cluster, `dimension` coordinates in file order.
  void addCentroid(const double* coordinates);
  // The centroids are needed only while the map is built.
  void dropCentroids();

  uint32_t size() const { return static_cast<uint32_t>(labels.size()); }
  // `cluster` below size().
  uint32_t labelOf(uint32_t cluster) const { return labels[cluster]; }

  // Ascending lexicographic order over the coordinates: -1, 0 or +1. Coordinates that
  // compare neither less nor greater pass on to the next one.
  static int compareCentroids(const double* a, const double* b, uint32_t length);

 private:
  const double* centroid(uint32_t cluster) const {
    return centroids.data() + static_cast<size_t>(cluster) * dimension;
  }
  uint32_t insertionPosition(const double* coordinates) const;

  uint32_t dimension;
  std::vector<uint32_t> labels;
  // The centroids in file order, and their cluster numbers in ascending centroid order.
  std::vector<double> centroids;
  std::vector<uint32_t> ascending;
};
