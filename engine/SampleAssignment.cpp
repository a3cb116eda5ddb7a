#include "SampleAssignment.h"

#include "Distance.h"

uint32_t SampleAssignment::assign(const UTuple& sample, std::vector<UCluster>& clusters) {
  const uint32_t k = static_cast<uint32_t>(clusters.size());
  if (distances.size() < k) distances.resize(k);
  centroidBlock.squaredDistances(coordinatesOf(sample), clusters, distances.data());
  const double probability = sample.getProbability();
  for (uint32_t j = 0; j < k; ++j) distances[j] = probability * distances[j];
  const uint32_t index = indexOfSmallest(distances.data(), k);
  const double best = distances[index];
  clusters[index].addCost(best);
  clusters[index].addMember(sample.getId());
  return index;
}
