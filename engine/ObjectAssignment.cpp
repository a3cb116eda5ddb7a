#include "ObjectAssignment.h"

#include <algorithm>

#include "Distance.h"

// The expected distances of all clusters are summed side by side, sample by sample; each
// one still adds its samples' terms in sample order, as expectedPowerDistance does.
uint32_t ObjectAssignment::assign(const UObject& object, std::vector<UCluster>& clusters) {
  const uint32_t k = static_cast<uint32_t>(clusters.size());
  if (distances.size() < k) {
    distances.resize(k);
    expected.resize(k);
  }
  std::fill_n(expected.begin(), k, 0.0);
  for (uint32_t s = 0; s < object.getSampleCount(); ++s) {
    const UTuple& sample = object.sample(s);
    centroidBlock.squaredDistances(coordinatesOf(sample), clusters, distances.data());
    const double probability = sample.getProbability();
    for (uint32_t j = 0; j < k; ++j) expected[j] = probability * distances[j] + expected[j];
  }
  const uint32_t index = indexOfSmallest(expected.data(), k);
  clusters[index].addCost(expected[index]);
  clusters[index].addSamplesOf(object);
  return index;
}
