#pragma once

#include <cstdint>
#include <span>
#include <vector>

class UData;

// The objects of a dataset in flat arrays, for methods that visit objects in any order and
// many times over (medoids, density, possible worlds). Each object's sample weights are its
// samples' probabilities divided by their sum, so that every weighted sum over an object is
// an expectation; an object whose probabilities sum to 0 weighs its samples equally.
// Alongside: each object's expected point, its spread (the expected squared distance of its
// samples from that point) and its radius (the largest distance of a sample from it).
class UncertainObjects {
 public:
  UncertainObjects() = default;
  // Reads every object of the reader once, from the start. An object without samples is a
  // Failure with status 2.
  static UncertainObjects readFrom(UData& reader);
  // Objects of one sample each at the given points (row after row), for the worlds.
  static UncertainObjects ofPoints(uint32_t dimension, std::span<const float> points);

  // The same objects in the order given (order[i]: the object that becomes object i).
  UncertainObjects reordered(std::span<const uint32_t> order) const;

  uint32_t size() const { return static_cast<uint32_t>(sampleStarts.size() - 1); }
  uint32_t getDimension() const { return dimension; }
  uint64_t sampleCount() const { return sampleStarts.back(); }

  uint32_t samplesOf(uint32_t object) const {
    return static_cast<uint32_t>(sampleStarts[object + 1] - sampleStarts[object]);
  }
  uint64_t firstSampleOf(uint32_t object) const { return sampleStarts[object]; }
  const float* sample(uint64_t index) const { return coordinates.data() + index * dimension; }
  double weight(uint64_t index) const { return weights[index]; }
  const double* expectedPoint(uint32_t object) const {
    return expected.data() + size_t{object} * dimension;
  }
  double spread(uint32_t object) const { return spreads[object]; }
  double radius(uint32_t object) const { return radii[object]; }
  // The object's weights summed in sample order.
  double weightSum(uint32_t object) const { return weightSums[object]; }
  // The largest absolute value of any coordinate.
  double largestMagnitude() const { return magnitude; }

 private:
  void append(std::span<const float> sampleCoordinates, std::span<const double> probabilities);

  uint32_t dimension = 0;
  std::vector<uint64_t> sampleStarts{0};
  std::vector<float> coordinates;
  std::vector<double> weights;
  std::vector<double> expected;
  std::vector<double> spreads;
  std::vector<double> radii;
  std::vector<double> weightSums;
  double magnitude = 0.0;
};
