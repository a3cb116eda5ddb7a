#include "ObjectAssignment.h"

#include "Distance.h"

uint32_t ObjectAssignment::assign(const UObject& object, std::vector<UCluster>& clusters) const {
  double best = expectedPowerDistance(object, clusters[0].getCentroid(), 2);
  uint32_t index = 0;
  const uint32_t k = static_cast<uint32_t>(clusters.size());
  for (uint32_t j = 1; j < k; ++j) {
    const double value = expectedPowerDistance(object, clusters[j].getCentroid(), 2);
    if (best > value) {
      best = value;
      index = j;
    }
  }
  clusters[index].addCost(best);
  clusters[index].addSamplesOf(object);
  return index;
}
