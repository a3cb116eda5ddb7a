/*
 * Gives a sample value semantics over one owned block of `dimension` floats, and compares, prints
 * and reads it. Methods that replace the block allocate first and update `dimension` afterwards,
 * so a failed allocation leaves the two still matching. Reading fills a tuple whose dimension has
 * been set beforehand, because the text form does not carry it.
 */
#include "UTuple.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>

#include "Failure.h"

namespace {
std::unique_ptr<float[]> allocateCoordinates(uint32_t dimension) {
  // No parentheses follow the brackets, so the floats start indeterminate and have to be written
  // before they are read.
  return std::unique_ptr<float[]>(new float[dimension]);
}
}  // namespace

UTuple::UTuple(uint32_t dimension, uint32_t id)
    : id(id),
      probability(1.0),
      dimension(dimension),
      coordinates(dimension > 0 ? allocateCoordinates(dimension) : nullptr) {}

// Even a source without a block gives the copy a present one: `new float[0]` is not null.
UTuple::UTuple(const UTuple& other)
    : id(other.id),
      probability(other.probability),
      dimension(other.dimension),
      coordinates(allocateCoordinates(other.dimension)) {
  std::copy_n(other.coordinates.get(), dimension, coordinates.get());
}

UTuple& UTuple::operator=(const UTuple& other) {
  if (this == &other) {
    // Changes no value, but assigning into absent storage is still the same fault.
    if (!coordinates) {
      throw Failure(Failure::absentStorage, "assignment into absent coordinate storage",
                    "sample id " + std::to_string(id));
    }
    return *this;
  }
  probability = other.probability;
  id = other.id;
  // Equal dimensions reuse the block. Going from 3 to 0 allocates a block of zero floats, which
  // counts as present, so the check below fires only for an absent block with both dimensions 0.
  if (dimension != other.dimension) {
    coordinates = allocateCoordinates(other.dimension);
    dimension = other.dimension;
  }
  if (!coordinates) {
    throw Failure(Failure::absentStorage, "assignment into absent coordinate storage",
                  "sample id " + std::to_string(id));
  }
  std::copy_n(other.coordinates.get(), dimension, coordinates.get());
  return *this;
}

UTuple::~UTuple() = default;

void UTuple::setDimension(uint32_t value) {
  if (value == dimension) return;
  coordinates = allocateCoordinates(value);
  dimension = value;
}

void UTuple::clear() {
  dimension = 0;
  coordinates.reset();
}

float& UTuple::coordinate(uint32_t index) {
  if (index >= dimension) failIndex(index);
  return coordinates[index];
}

const float& UTuple::coordinate(uint32_t index) const {
  if (index >= dimension) failIndex(index);
  return coordinates[index];
}

void UTuple::failIndex(uint32_t index) const {
  throw Failure(Failure::indexOutOfRange, "coordinate index out of range",
                "index " + std::to_string(index) + " of sample id " + std::to_string(id) +
                    " with dimension " + std::to_string(dimension));
}

bool UTuple::isIdentical(const UTuple& other) const {
  if (*this != other) return false;
  if (!(probability == other.probability)) return false;
  return id == other.id;
}

bool operator==(const UTuple& a, const UTuple& b) {
  const uint32_t dimension = a.getDimension();
  if (dimension != b.getDimension()) return false;
  const float* x = a.coordinateData();
  const float* y = b.coordinateData();
  for (uint32_t i = 0; i < dimension; ++i) {
    // A NaN makes a tuple differ even from itself, so isIdentical() with itself is then false.
    if (!(x[i] == y[i])) return false;
  }
  return true;
}

std::ostream& operator<<(std::ostream& out, const UTuple& tuple) {
  out << tuple.getId() << '\t';
  for (uint32_t i = 0; i < tuple.getDimension(); ++i) out << tuple.coordinate(i) << ' ';
  return out << tuple.getProbability() << std::endl;
}

namespace {
// Stream extraction stores 0 on a parse failure; the text form keeps the old value.
template <typename T>
void extractKeeping(std::istream& in, T& target) {
  T value;
  if (in >> value) target = value;
}
}  // namespace

std::istream& operator>>(std::istream& in, UTuple& tuple) {
  uint32_t id = tuple.getId();
  extractKeeping(in, id);
  tuple.setId(id);
  // With dimension 2, "7 1.5 x 0.9" sets the id and the first coordinate; x sets the stream's
  // failbit, so the second coordinate and the probability both keep their old values.
  for (uint32_t i = 0; i < tuple.getDimension(); ++i) extractKeeping(in, tuple.coordinate(i));
  double probability = tuple.getProbability();
  extractKeeping(in, probability);
  tuple.setProbability(probability);
  return in;
}
