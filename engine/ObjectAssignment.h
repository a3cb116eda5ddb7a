#pragma once

#include <cstdint>
#include <vector>

#include "CentroidBlock.h"
#include "UCluster.h"
#include "UObject.h"

// Variant B: the whole object goes to the centroid with the smallest expected squared
// Euclidean distance over its samples, and is charged that expected distance. Needs at
// least one cluster.
class ObjectAssignment {
 public:
  virtual ~ObjectAssignment() = default;

  // The centroids stay put for a pass: their block is built once per pass.
  void beginPass(const std::vector<UCluster>& clusters) { centroidBlock.rebuild(clusters); }
  uint32_t assign(const UObject& object, std::vector<UCluster>& clusters) const;

 private:
  CentroidBlock centroidBlock;
  // Per cluster, one sample's squared distance and the object's running expectation;
  // sized once, reused for every object.
  mutable std::vector<double> distances;
  mutable std::vector<double> expected;
};
