#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "CentroidBlock.h"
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
// cannot be nearest. The choices and charges are the same bit for bit as computing every
// distance, which is what assigning through a const rule does.
//
// The const assign reads nothing that belongs to a pass (neither the centroid block nor the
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
  // Within a run's passes: every object of the dataset once per pass, after beginPass.
  uint32_t assign(const UObject& object, std::vector<UCluster>& clusters);
  // On its own, at any time after prepare: computes every cluster's distance from the
  // centroids as they are.
  uint32_t assign(const UObject& object, std::vector<UCluster>& clusters) const;
  void finish(RunReport&) {}

  std::span<const float> expectedPoint(uint32_t object) const {
    return {points.data() + size_t{object} * dimension, dimension};
  }
  double spread(uint32_t object) const { return spreads[object]; }

 private:
  uint32_t nearestByEveryDistance(std::span<const float> point,
                                  const std::vector<UCluster>& clusters);
  uint32_t charge(const UObject& object, uint32_t row, uint32_t cluster, double distance,
                  std::vector<UCluster>& clusters) const;

  bool keepDistanceBounds;
  CentroidBlock centroidBlock;
  NearestCentroidBounds bounds;
  uint32_t objectCount = 0;
  uint32_t dimension = 0;
  std::vector<float> points;  // objectCount x dimension
  std::vector<double> spreads;
  // The expected point's squared distance to every centroid, reused for every object.
  std::vector<double> distances;
};
