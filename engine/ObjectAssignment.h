#pragma once

#include <cstdint>
#include <vector>

#include "CentroidBlock.h"
#include "RunSettings.h"
#include "UCluster.h"
#include "UData.h"
#include "UObject.h"

// Variant B: the whole object goes to the centroid with the smallest expected squared
// Euclidean distance over its samples, and is charged that expected distance. Needs at
// least one cluster.
class ObjectAssignment {
 public:
  void prepare(UData&, const std::vector<UCluster>&) {}
  // The centroids stay put for a pass: their block is built once per pass.
  void beginPass(const std::vector<UCluster>& clusters) { centroidBlock.rebuild(clusters); }
  // Within a pass, after beginPass.
  uint32_t assign(const UObject& object, std::vector<UCluster>& clusters);
  void finish(RunReport&) {}

 private:
  CentroidBlock centroidBlock;
  // Per cluster, one sample's squared distance and the object's running expectation;
  // sized once, reused for every object.
  std::vector<double> distances;
  std::vector<double> expected;
};
