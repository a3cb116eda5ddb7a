#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "CentroidBlock.h"
#include "Distance.h"
#include "NearestCentroidBounds.h"
#include "RunSettings.h"
#include "UCluster.h"
#include "UData.h"
#include "UObject.h"

// Variant D: every object is represented by its expected point E (the probability-weighted
// sum of its samples, not divided by the probabilities' sum) and its spread (its expected
// squared distance to E), both computed once per run. The object goes to the centroid
// nearest to E by squared distance and is charged its own probability times that distance
// plus its spread: one point distance per cluster, whatever the number of samples.
//
// Within a run the expected points stay where they are and only the centroids move, so
// the run's passes keep distance bounds (NearestCentroidBounds) and skip the clusters that
// cannot be nearest. The choices are the same bit for bit as computing every distance.
//
// The charge reads nothing that belongs to a pass (neither the centroid block nor the
// bounds), so it answers for the centroids as they are whenever it is called.
class ExpectedPointAssignment {
 public:
  // Without the bounds every pass computes every distance, with the same results.
  explicit ExpectedPointAssignment(bool keepDistanceBounds = true)
      : keepDistanceBounds(keepDistanceBounds) {}

  // Fills the tables from every object of the dataset.
  void prepare(UData& reader, const std::vector<UCluster>& clusters);
  // The centroids stay put for a pass: their block is built once per pass, and the bounds
  // learn how far each moved.
  void beginPass(const std::vector<UCluster>& clusters);
  void finish(RunReport&) {}

  // The expected points are in memory already, so an assignment reads no sample at all.
  static constexpr bool assignsFromRowAlone = true;
  struct Scratch {
    std::vector<double> distances;
  };
  // Within a run's passes: every object of the dataset once per pass, after beginPass.
  uint32_t assign(const ObjectRecord& object, uint32_t row, const std::vector<UCluster>& clusters,
                  Scratch& scratch);
  double charge(const ObjectRecord& object, uint32_t row, uint32_t cluster,
                const std::vector<UCluster>& clusters) const;
  void collect(Scratch&) {}

  std::span<const float> expectedPoint(uint32_t object) const {
    return {points.data() + size_t{object} * dimension, dimension};
  }
  double spread(uint32_t object) const { return spreads[object]; }

 private:
  bool keepDistanceBounds;
  CentroidBlock centroidBlock;
  NearestCentroidBounds bounds;
  uint32_t objectCount = 0;
  uint32_t dimension = 0;
  std::vector<float> points;  // objectCount x dimension
  std::vector<double> spreads;
};

inline uint32_t ExpectedPointAssignment::assign(const ObjectRecord&, uint32_t row,
                                                const std::vector<UCluster>& clusters,
                                                Scratch& scratch) {
  const std::span<const float> point = expectedPoint(row);
  if (bounds.hasBound(row)) {
    const uint32_t kept = bounds.previousCluster(row);
    const double distance = powerDistance(point, coordinatesOf(clusters[kept].getCentroid()), 2);
    if (bounds.stillNearest(row, distance)) return kept;
  }
  const uint32_t k = static_cast<uint32_t>(clusters.size());
  if (scratch.distances.size() < k) scratch.distances.resize(k);
  centroidBlock.squaredDistances(point, clusters, scratch.distances.data());
  const uint32_t index = indexOfSmallest(scratch.distances.data(), k);
  bounds.record(row, index, scratch.distances.data(), k);
  return index;
}
