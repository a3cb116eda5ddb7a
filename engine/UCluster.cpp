#include "UCluster.h"

#include <algorithm>

bool UCluster::contains(uint32_t sampleId) const {
  const auto at = std::lower_bound(members.begin(), members.end(), sampleId);
  return at != members.end() && !(sampleId < *at);
}

void UCluster::addSamplesOf(const UObject& object) {
  const uint32_t count = object.getSampleCount();
  if (count == 0) return;
  const UTuple* samples = &object.sample(0);
  for (uint32_t s = 0; s < count; ++s) members.push_back(samples[s].getId());
}
