#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "CentroidBlock.h"
#include "UCluster.h"
#include "UData.h"
#include "UObject.h"

// Variant D: every object is represented by its expected point E (the probability-weighted
// sum of its samples, not divided by the probabilities' sum) and its spread (its expected
// squared distance to E), both computed once per run. The object goes to the centroid
// nearest to E by squared distance and is charged its own probability times that distance
// plus its spread: one point distance per cluster, whatever the number of samples.
class ExpectedPointAssignment {
 public:
  virtual ~ExpectedPointAssignment() = default;

  // Fills the tables from every object of the dataset.
  void prepare(UData& reader, const std::vector<UCluster>& clusters);
  // The centroids stay put for a pass: their block is built once per pass.
  void beginPass(const std::vector<UCluster>& clusters) { centroidBlock.rebuild(clusters); }
  uint32_t assign(const UObject& object, std::vector<UCluster>& clusters) const;

  std::span<const float> expectedPoint(uint32_t object) const {
    return {points.data() + size_t{object} * dimension, dimension};
  }
  double spread(uint32_t object) const { return spreads[object]; }

 private:
  CentroidBlock centroidBlock;
  uint32_t objectCount = 0;
  uint32_t dimension = 0;
  std::vector<float> points;  // objectCount x dimension
  std::vector<double> spreads;
  // The expected point's squared distance to every centroid, reused for every object.
  mutable std::vector<double> distances;
};
