#pragma once

#include <cstdint>
#include <vector>

#include "CentroidBlock.h"
#include "RunSettings.h"
#include "UCluster.h"
#include "UData.h"
#include "UTuple.h"

// Variant A: every sample on its own goes to the nearest centroid by squared Euclidean
// distance and is charged its probability times that distance. Needs at least one cluster.
class SampleAssignment {
 public:
  void prepare(UData&, const std::vector<UCluster>&) {}
  // The centroids stay put for a pass: their block is built once per pass.
  void beginPass(const std::vector<UCluster>& clusters) { centroidBlock.rebuild(clusters); }
  // Within a pass, after beginPass.
  uint32_t assign(const UTuple& sample, std::vector<UCluster>& clusters);
  void finish(RunReport&) {}

 private:
  CentroidBlock centroidBlock;
  // The sample's squared distance to every centroid; sized once, reused for every sample.
  std::vector<double> distances;
};
