#include "SampleAssignment.h"

#include "Distance.h"

uint32_t SampleAssignment::assign(const UTuple& sample, std::vector<UCluster>& clusters) const {
  const double probability = sample.getProbability();
  double best = probability * powerDistance(clusters[0].getCentroid(), sample, 2);
  uint32_t index = 0;
  const uint32_t k = static_cast<uint32_t>(clusters.size());
  for (uint32_t j = 1; j < k; ++j) {
    const double value = probability * powerDistance(clusters[j].getCentroid(), sample, 2);
    if (best > value) {
      best = value;
      index = j;
    }
  }
  clusters[index].addCost(best);
  clusters[index].addMember(sample.getId());
  return index;
}
