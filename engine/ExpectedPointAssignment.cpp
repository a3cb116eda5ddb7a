#include "ExpectedPointAssignment.h"

#include <algorithm>

#include "Distance.h"
#include "ObjectTables.h"

namespace {

// E = sum over the samples of coordinate x probability, each product rounded to single
// precision before it is added in single precision.
void sumExpectedPoint(const ObjectRecord& object, UTuple& point) {
  float* e = point.coordinateData();
  const uint32_t dimension = point.getDimension();
  std::fill_n(e, dimension, 0.0f);
  for (uint32_t s = 0; s < object.sampleCount; ++s) {
    const float* x = object.sample(s);
    const double probability = object.sampleProbability(s);
    for (uint32_t l = 0; l < dimension; ++l) {
      const float term = static_cast<float>(static_cast<double>(x[l]) * probability);
      e[l] = term + e[l];
    }
  }
}

}  // namespace

void ExpectedPointAssignment::prepare(UData& reader, const std::vector<UCluster>& clusters) {
  objectCount = reader.getObjectCount();
  dimension = reader.getDimension();
  sizeTable(points, {objectCount, dimension}, "the expected points");
  sizeTable(spreads, {objectCount}, "the spreads of the expected points");
  bounds.reset(objectCount, keepDistanceBounds ? static_cast<uint32_t>(clusters.size()) : 0,
               dimension);
  // Only a dataset with objects needs the working point. The header's dimension of an
  // empty one is bounded by nothing, not even the file's size, and must not size memory.
  if (objectCount == 0) return;
  UTuple point(dimension, 0);
  visitObjectsInReadingOrder(reader, [&](uint32_t i, const ObjectRecord& object) {
    sumExpectedPoint(object, point);
    spreads[i] = expectedSquaredDistance(object, coordinatesOf(point));
    std::copy_n(point.coordinateData(), dimension, points.begin() + size_t{i} * dimension);
  });
}

void ExpectedPointAssignment::beginPass(const std::vector<UCluster>& clusters) {
  centroidBlock.rebuild(clusters);
  bounds.beginPass(clusters);
}

double ExpectedPointAssignment::charge(const ObjectRecord& object, uint32_t row, uint32_t cluster,
                                       const std::vector<UCluster>& clusters) const {
  const double distance =
      powerDistance(expectedPoint(row), coordinatesOf(clusters[cluster].getCentroid()), 2);
  return object.probability * distance + spreads[row];
}
