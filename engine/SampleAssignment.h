#pragma once

#include <cstdint>
#include <vector>

#include "UCluster.h"
#include "UTuple.h"

// Variant A: every sample on its own goes to the nearest centroid by squared Euclidean
// distance and is charged its probability times that distance. Needs at least one cluster.
class SampleAssignment {
 public:
  virtual ~SampleAssignment() = default;

  uint32_t assign(const UTuple& sample, std::vector<UCluster>& clusters) const;

 private:
  // The sample's squared distance to every centroid; sized once, reused for every sample.
  mutable std::vector<double> distances;
};
