#include "SampleAssignment.h"

#include <algorithm>
#include <cmath>

#include "Distance.h"
#include "ObjectTables.h"

namespace {
// No object is left unread once this much slack is needed: below it, every product the
// kept-cluster test forms stays a normal number.
constexpr double largestSlackNeeded = 0x1p200;
// A bound below this is too small for the test's products with a probability.
constexpr double smallestBound = 0x1p-200;
}  // namespace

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

void SampleAssignment::closeObject(uint32_t object, Scratch& scratch) {
  const double least = scratch.objectSlack;
  scratch.objectSlack = std::numeric_limits<double>::infinity();
  if (objectSlacks.empty()) return;
  const double slack = least * (1.0 - NearestCentroidBounds::roundingSlack) - smallestBound;
  objectSlacks[object] =
      slack > 0.0 ? NearestCentroidBounds::roundedDown((slack + movesTakenSoFar) *
                                                       (1.0 - NearestCentroidBounds::roundingSlack))
                  : 0.0f;
}

double SampleAssignment::chargeSample(const float* sample, double probability, uint32_t cluster,
                                      const std::vector<UCluster>& clusters) const {
  const std::span<const float> centroid = coordinatesOf(clusters[cluster].getCentroid());
  return probability * powerDistance(centroid, {sample, centroid.size()}, 2);
}
