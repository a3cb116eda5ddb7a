#pragma once

#include <cstdint>
#include <vector>

#include "UCluster.h"
#include "UTuple.h"

// Tells when the centroids of a run come back to a set they held before. Assignment and
// update need not minimise the same quantity, so a run can go round a cycle of centroid
// sets for ever; since a pass depends only on the centroids it starts from, meeting an
// earlier set again means the run would repeat itself from there.
//
// Constant memory: one saved set, replaced after 1, 2, 4, 8, ... moves (Brent's scheme),
// so a cycle of any length is met within a bounded number of passes once it has begun.
class CentroidCycleWatch {
 public:
  // Saves the seeds.
  void start(const std::vector<UCluster>& clusters);
  // True when every coordinate of `means` equals the saved set (float comparison).
  bool returnsToSavedSet(const std::vector<UTuple>& means) const;
  // Counts one move of the centroids, saving them when the count reaches the current power.
  void afterMove(const std::vector<UCluster>& clusters);

 private:
  void save(const std::vector<UCluster>& clusters);

  std::vector<float> saved;
  uint64_t power = 1;
  uint64_t lam = 0;
};
