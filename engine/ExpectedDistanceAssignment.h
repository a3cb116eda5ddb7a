#pragma once

#include <cstdint>
#include <vector>

#include "RecordStore.h"
#include "RunSettings.h"
#include "UCluster.h"
#include "UData.h"

// Variant E: the object goes to the centroid with the smallest expected Euclidean distance
// (the root taken per sample), computed for every cluster in every pass, and is charged that
// distance; ties go to the lower cluster. It is variant C without its bounds: the same
// objective, the same choices and charges, so that the two runs' result files are the same
// and the count of expected distances each computed shows what the bounds save.
class ExpectedDistanceAssignment {
 public:
  void prepare(UData&, const std::vector<UCluster>&) { expectedDistances = 0; }
  void beginPass(const std::vector<UCluster>&) {}
  // Reports the count of expected distances computed to decide assignments.
  void finish(RunReport& report) { report.expectedDistances = expectedDistances; }

  // Each thread counts its own distances, which collect adds up after the pass.
  struct Scratch {
    uint64_t expectedDistances = 0;
  };
  uint32_t assign(const ObjectRecord& object, uint32_t row, const std::vector<UCluster>& clusters,
                  Scratch& scratch);
  double charge(const ObjectRecord& object, uint32_t row, uint32_t cluster,
                const std::vector<UCluster>& clusters) const;
  void collect(Scratch& scratch) {
    expectedDistances += scratch.expectedDistances;
    scratch.expectedDistances = 0;
  }

 private:
  uint64_t expectedDistances = 0;
};
