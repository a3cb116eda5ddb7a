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

void SampleAssignment::prepare(UData& reader, const std::vector<UCluster>& clusters) {
  bounds.reset(0, 0, 0);
  boundedSamples = 0;
  if (!keepDistanceBounds) return;
  // UKMeans::run has offered the text to the threads before seeding.
  reader.loadRecords(1);
  const RecordStore* records = reader.records();
  if (records == nullptr || records->getSampleCount() > UINT32_MAX) return;
  boundedSamples = records->getSampleCount();
  bounds.reset(static_cast<uint32_t>(boundedSamples), static_cast<uint32_t>(clusters.size()),
               records->getDimension());
}

// The computed distances of the other clusters are above best by a relative margin far
// larger than one rounding, so that the products with a probability p > 0 keep their
// order as long as they are normal numbers.
bool SampleAssignment::keptClusterDecides(uint32_t row, double probability, double best) {
  const double bound = bounds.lowerBoundAfterMoves(row);
  if (!(bound > 0.0)) return false;
  const double others = bound * bound * (1.0 - bounds.getSquareError());
  return best < others && probability >= 0x1p-500 && probability <= 0x1p500 &&
         probability * others >= 0x1p-1000 && probability * best < 0x1p1000;
}

uint32_t SampleAssignment::assignSampleRecord(const float* sample, double probability,
                                              uint64_t index, const std::vector<UCluster>& clusters,
                                              Scratch& scratch) {
  const uint32_t k = static_cast<uint32_t>(clusters.size());
  const uint32_t dimension = clusters[0].getCentroid().getDimension();
  const std::span<const float> point(sample, dimension);
  const bool bounded = index < boundedSamples;
  const uint32_t row = static_cast<uint32_t>(index);
  if (bounded && bounds.hasBound(row)) {
    const uint32_t kept = bounds.previousCluster(row);
    const double best = powerDistance(point, coordinatesOf(clusters[kept].getCentroid()), 2);
    if (keptClusterDecides(row, probability, best)) return kept;
  }
  if (scratch.distances.size() < k) {
    scratch.distances.resize(k);
    scratch.charges.resize(k);
  }
  centroidBlock.squaredDistances(point, clusters, scratch.distances.data());
  for (uint32_t j = 0; j < k; ++j) scratch.charges[j] = probability * scratch.distances[j];
  const uint32_t chosen = indexOfSmallest(scratch.charges.data(), k);
  if (bounded) bounds.record(row, chosen, scratch.distances.data(), k);
  return chosen;
}

double SampleAssignment::chargeSampleRecord(const float* sample, double probability,
                                            uint32_t cluster,
                                            const std::vector<UCluster>& clusters) const {
  const std::span<const float> centroid = coordinatesOf(clusters[cluster].getCentroid());
  return probability * powerDistance(centroid, {sample, centroid.size()}, 2);
}
