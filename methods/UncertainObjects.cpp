/*
 * Builds the flat arrays and the per-object figures derived from them. Both reading a dataset and
 * wrapping exact points go through one append, which normalises the weights first, then finds the
 * expected point, and then measures spread and radius around it. Reordering instead copies the
 * finished figures, so they stay bit for bit the same. The arrays grow in step: entry i of each
 * per-object array belongs to the samples between starts i and i + 1.
 */
#include "UncertainObjects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Failure.h"
#include "UData.h"
#include "UObject.h"

UncertainObjects UncertainObjects::readFrom(UData& reader) {
  UncertainObjects objects;
  objects.dimension = reader.getDimension();
  std::vector<float> sampleCoordinates;
  std::vector<double> probabilities;
  UObject object(0, 0, 0, 1.0);
  reader.rewind();
  while (reader.hasNext()) {
    reader.readNext(object);
    if (object.getSampleCount() == 0) {
      throw Failure(Failure::badInput,
                    "object without samples has no distance to another and no sample to take "
                    "in a world",
                    reader.describeLastObject());
    }
    // The two buffers are refilled for each object, which reuses their storage; append copies what
    // it needs.
    sampleCoordinates.clear();
    probabilities.clear();
    for (uint32_t s = 0; s < object.getSampleCount(); ++s) {
      const UTuple& tuple = object.sample(s);
      const float* x = tuple.coordinateData();
      sampleCoordinates.insert(sampleCoordinates.end(), x, x + objects.dimension);
      probabilities.push_back(tuple.getProbability());
    }
    objects.append(sampleCoordinates, probabilities);
  }
  return objects;
}

UncertainObjects UncertainObjects::ofPoints(uint32_t dimension, std::span<const float> points) {
  UncertainObjects objects;
  objects.dimension = dimension;
  const double one = 1.0;
  // A dimension of 0 yields no objects instead of a division by zero, and trailing coordinates
  // that do not fill a row are dropped.
  const size_t count = dimension == 0 ? 0 : points.size() / dimension;
  objects.sampleStarts.reserve(count + 1);
  for (size_t i = 0; i < count; ++i) {
    objects.append(points.subspan(i * dimension, dimension), std::span<const double>(&one, 1));
  }
  return objects;
}

UncertainObjects UncertainObjects::reordered(std::span<const uint32_t> order) const {
  UncertainObjects objects;
  objects.dimension = dimension;
  objects.sampleStarts.reserve(order.size() + 1);
  objects.coordinates.reserve(coordinates.size());
  objects.weights.reserve(weights.size());
  for (const uint32_t i : order) {
    const uint64_t first = sampleStarts[i];
    const uint64_t last = sampleStarts[i + 1];
    // The starts already hold a leading 0, so each object adds only its end. Starts 0, 2, 5 in the
    // order 1, 0 become 0, 3, 5.
    objects.sampleStarts.push_back(objects.sampleStarts.back() + (last - first));
    objects.coordinates.insert(objects.coordinates.end(), coordinates.begin() + first * dimension,
                               coordinates.begin() + last * dimension);
    objects.weights.insert(objects.weights.end(), weights.begin() + first, weights.begin() + last);
    objects.expected.insert(objects.expected.end(), expected.begin() + size_t{i} * dimension,
                            expected.begin() + size_t{i + 1} * dimension);
    objects.spreads.push_back(spreads[i]);
    objects.radii.push_back(radii[i]);
    objects.weightSums.push_back(weightSums[i]);
  }
  // Taken from the whole set, so it remains an upper bound even if the order leaves objects out.
  objects.magnitude = magnitude;
  return objects;
}

// Expects one probability per sample and exactly dimension coordinates for each, in the same
// order.
void UncertainObjects::append(std::span<const float> sampleCoordinates,
                              std::span<const double> probabilities) {
  const size_t count = probabilities.size();
  double mass = 0.0;
  for (const double p : probabilities) mass = mass + p;
  const size_t firstWeight = weights.size();
  for (const double p : probabilities) {
    // Probabilities 0.2 and 0.6 become weights 0.25 and 0.75.
    weights.push_back(mass > 0.0 ? p / mass : 1.0 / static_cast<double>(count));
  }
  coordinates.insert(coordinates.end(), sampleCoordinates.begin(), sampleCoordinates.end());
  sampleStarts.push_back(sampleStarts.back() + count);

  const size_t firstCoordinate = expected.size();
  expected.resize(firstCoordinate + dimension, 0.0);
  // Taken after the resize, which may move the storage; nothing below grows this array.
  double* centre = expected.data() + firstCoordinate;
  for (size_t s = 0; s < count; ++s) {
    const double w = weights[firstWeight + s];
    for (uint32_t l = 0; l < dimension; ++l) {
      centre[l] = centre[l] + w * sampleCoordinates[s * dimension + l];
    }
  }
  double spread = 0.0;
  double radius = 0.0;
  // Needs the finished centre, hence a second pass over the samples. One-dimensional samples 0 and
  // 4 with weights 0.25 and 0.75 have centre 3, spread 0.25 * 9 + 0.75 * 1 = 3 and radius 3.
  for (size_t s = 0; s < count; ++s) {
    double squared = 0.0;
    for (uint32_t l = 0; l < dimension; ++l) {
      const double d = sampleCoordinates[s * dimension + l] - centre[l];
      squared = squared + d * d;
    }
    spread = spread + weights[firstWeight + s] * squared;
    radius = std::max(radius, std::sqrt(squared));
  }
  spreads.push_back(spread);
  radii.push_back(radius);
  // Each weight was rounded on its own, so their sum can differ slightly from 1 and is kept as it
  // comes out.
  double sum = 0.0;
  for (size_t s = 0; s < count; ++s) sum = sum + weights[firstWeight + s];
  weightSums.push_back(sum);
  for (const float x : sampleCoordinates) {
    magnitude = std::max(magnitude, std::abs(static_cast<double>(x)));
  }
}
