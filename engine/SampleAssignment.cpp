#include "SampleAssignment.h"

#include <algorithm>
#include <cmath>

#include "Distance.h"
#include "ObjectTables.h"

namespace {
// least = the smaller of the two; a value that is not a number wins, so that it spoils
// the object's slack.
void takeLeast(double& least, double value) {
  if (!(value >= least)) least = value;
}
// The probabilities whose products with the distances the kept-cluster test can order.
bool inTestedRange(double probability) {
  return probability >= 0x1p-500 && probability <= 0x1p500;
}
// How much wider than the distance to its cluster a sample's bound must be: room for the
// rounding of the computed distances, as the kept-cluster test leaves it.
double widening(double squareError) {
  return 1.0 + 4.0 * squareError;
}
// No object is left unread once this much slack is needed: below it, every product the
// kept-cluster test forms stays a normal number.
constexpr double largestSlackNeeded = 0x1p200;
// A bound below this is too small for the test's products with a probability.
constexpr double smallestBound = 0x1p-200;
}  // namespace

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
  objectSlacks = {};
  slackNeeded = std::numeric_limits<double>::infinity();
  if (!keepDistanceBounds) return;
  // The bounds need every record in memory, as the program's load leaves them when they fit.
  const RecordStore* records = reader.records();
  if (records == nullptr || records->getSampleCount() > UINT32_MAX) return;
  boundedSamples = records->getSampleCount();
  bounds.reset(static_cast<uint32_t>(boundedSamples), static_cast<uint32_t>(clusters.size()),
               records->getDimension());
  if (bounds.enabled()) {
    sizeTable(objectSlacks, {records->getObjectCount()}, "the slacks of the objects");
    std::fill(objectSlacks.begin(), objectSlacks.end(), 0.0f);
  }
}

void SampleAssignment::beginPass(const std::vector<UCluster>& clusters) {
  centroidBlock.rebuild(clusters);
  bounds.beginPass(clusters);
  if (objectSlacks.empty()) return;
  // A pass's moves lower a sample's bound and raise its distance each by at most the
  // largest move.
  const double taken = (1.0 + widening(bounds.getSquareError())) * bounds.getLargestMovesSoFar();
  movesTakenSoFar = taken * (1.0 - NearestCentroidBounds::roundingSlack);
  const double needed = taken * (1.0 + NearestCentroidBounds::roundingSlack);
  slackNeeded = bounds.movesKnown() && needed < largestSlackNeeded
                    ? needed
                    : std::numeric_limits<double>::infinity();
}

// The sample passes the kept-cluster test in a later pass while the moves since this one
// take less than this: the bound then still exceeds the distance, both moved, by the
// widening. Probabilities outside the test's range give nothing.
double SampleAssignment::sampleSlack(double probability, double bound, double best) const {
  if (!inTestedRange(probability)) return -1.0;
  constexpr double slack = NearestCentroidBounds::roundingSlack;
  const double error = bounds.getSquareError();
  const double distanceAbove = std::sqrt(best) * (1.0 + error) * (1.0 + slack);
  return bound * (1.0 - 2.0 * slack) - widening(error) * distanceAbove * (1.0 + slack);
}

void SampleAssignment::closeObjectRecord(uint32_t object, Scratch& scratch) {
  const double least = scratch.objectSlack;
  scratch.objectSlack = std::numeric_limits<double>::infinity();
  if (objectSlacks.empty()) return;
  const double slack = least * (1.0 - NearestCentroidBounds::roundingSlack) - smallestBound;
  objectSlacks[object] =
      slack > 0.0 ? NearestCentroidBounds::roundedDown((slack + movesTakenSoFar) *
                                                       (1.0 - NearestCentroidBounds::roundingSlack))
                  : 0.0f;
}

// The computed distances of the other clusters are above best by a relative margin far
// larger than one rounding, so that the products with a probability p > 0 keep their
// order as long as they are normal numbers.
bool SampleAssignment::keptClusterDecides(double bound, double probability, double best) {
  if (!(bound > 0.0)) return false;
  const double others = bound * bound * (1.0 - bounds.getSquareError());
  return best < others && inTestedRange(probability) && probability * others >= 0x1p-1000 &&
         probability * best < 0x1p1000;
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
    const double bound = bounds.lowerBoundAfterMoves(row);
    if (keptClusterDecides(bound, probability, best)) {
      if (!objectSlacks.empty())
        takeLeast(scratch.objectSlack, sampleSlack(probability, bound, best));
      return kept;
    }
  }
  if (scratch.distances.size() < k) {
    scratch.distances.resize(k);
    scratch.charges.resize(k);
  }
  centroidBlock.squaredDistances(point, clusters, scratch.distances.data());
  for (uint32_t j = 0; j < k; ++j) scratch.charges[j] = probability * scratch.distances[j];
  const uint32_t chosen = indexOfSmallest(scratch.charges.data(), k);
  if (bounded) {
    bounds.record(row, chosen, scratch.distances.data(), k);
    if (!objectSlacks.empty()) {
      takeLeast(scratch.objectSlack,
                sampleSlack(probability, bounds.currentLowerBound(row), scratch.distances[chosen]));
    }
  }
  return chosen;
}

double SampleAssignment::chargeSampleRecord(const float* sample, double probability,
                                            uint32_t cluster,
                                            const std::vector<UCluster>& clusters) const {
  const std::span<const float> centroid = coordinatesOf(clusters[cluster].getCentroid());
  return probability * powerDistance(centroid, {sample, centroid.size()}, 2);
}
