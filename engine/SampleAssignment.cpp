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

uint32_t SampleAssignment::assignSampleRecord(const float* sample, double probability, uint64_t,
                                              const std::vector<UCluster>& clusters,
                                              Scratch& scratch) const {
  const uint32_t k = static_cast<uint32_t>(clusters.size());
  std::vector<double>& values = scratch.distances;
  if (values.size() < k) values.resize(k);
  const uint32_t dimension = clusters[0].getCentroid().getDimension();
  centroidBlock.squaredDistances({sample, dimension}, clusters, values.data());
  for (uint32_t j = 0; j < k; ++j) values[j] = probability * values[j];
  return indexOfSmallest(values.data(), k);
}

double SampleAssignment::chargeSampleRecord(const float* sample, double probability,
                                            uint32_t cluster,
                                            const std::vector<UCluster>& clusters) const {
  const std::span<const float> centroid = coordinatesOf(clusters[cluster].getCentroid());
  return probability * powerDistance(centroid, {sample, centroid.size()}, 2);
}
