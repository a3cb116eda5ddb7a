/*
 * Implements an object that owns an array of samples, with deep copying, bounds-checked access and
 * text input and output. The sample count and the array change together, and element access relies
 * on the count alone to decide whether an index is valid. An empty object can hold either a null
 * pointer or a zero-length array, and assignment tells the two apart: a null array that needs no
 * resizing is a failure, a zero-length one is accepted.
 */
#include "UObject.h"

#include <istream>
#include <ostream>
#include <string>

#include "Failure.h"

namespace {
std::unique_ptr<UTuple[]> allocateSamples(uint32_t count, uint32_t dimension) {
  std::unique_ptr<UTuple[]> samples(new UTuple[count]);
  // With dimension 0 the samples stay as their default constructor leaves them.
  if (dimension != 0) {
    for (uint32_t i = 0; i < count; ++i) samples[i].setDimension(dimension);
  }
  return samples;
}
}  // namespace

// An object that claims samples always has them: a non-zero count with dimension 0
// gets samples of dimension 0 rather than a count without storage behind it.
UObject::UObject(uint32_t dimension, uint32_t sampleCount, uint32_t id, double probability)
    : probability(probability),
      id(id),
      sampleCount(sampleCount),
      dimension(dimension),
      samples(sampleCount > 0 ? allocateSamples(sampleCount, dimension) : nullptr) {}

UObject::UObject(const UObject& other)
    : probability(other.probability),
      id(other.id),
      sampleCount(other.sampleCount),
      dimension(other.dimension),
      samples(new UTuple[other.sampleCount]) {
  // For an empty source the array has length zero but is not null, so the copy can later be
  // assigned another empty object.
  for (uint32_t i = 0; i < sampleCount; ++i) samples[i] = other.samples[i];
}

UObject& UObject::operator=(const UObject& other) {
  if (this == &other) {
    // Every pass assigns the reader's holder to itself; that copies nothing, but the
    // fault of assigning into absent storage stays what it is.
    if (!samples) failAbsentStorage();
    // A sample's self-assignment, too, changes nothing but fails without storage.
    for (uint32_t i = 0; i < sampleCount; ++i) {
      if (!samples[i].hasStorage()) samples[i] = samples[i];
    }
    return *this;
  }
  probability = other.probability;
  id = other.id;
  dimension = other.dimension;
  // Equal counts reuse the array. Going from 3 samples to 0 allocates a zero-length array and
  // passes the check below, while 0 to 0 with a null array fails there.
  if (sampleCount != other.sampleCount) {
    samples.reset(new UTuple[other.sampleCount]);
    sampleCount = other.sampleCount;
  }
  if (!samples) failAbsentStorage();
  for (uint32_t i = 0; i < sampleCount; ++i) samples[i] = other.samples[i];
  return *this;
}

UObject::~UObject() = default;

void UObject::changeDimension(uint32_t value) {
  for (uint32_t i = 0; i < sampleCount && samples; ++i) samples[i].setDimension(value);
  dimension = value;
}

void UObject::replaceSamples(uint32_t count) {
  // Freeing the old array first keeps both from being in memory at once. A count of 0 still leaves
  // a non-null array, unlike clear().
  samples.reset();
  samples = allocateSamples(count, dimension);
  sampleCount = count;
}

void UObject::clear() {
  sampleCount = 0;
  samples.reset();
}

UTuple& UObject::sample(uint32_t index) {
  if (index >= sampleCount) failIndex(index);
  return samples[index];
}

const UTuple& UObject::sample(uint32_t index) const {
  if (index >= sampleCount) failIndex(index);
  return samples[index];
}

void UObject::failIndex(uint32_t index) const {
  throw Failure(Failure::indexOutOfRange, "sample index out of range",
                "index " + std::to_string(index) + " of object id " + std::to_string(id) +
                    " with " + std::to_string(sampleCount) + " samples");
}

void UObject::failAbsentStorage() const {
  throw Failure(Failure::absentStorage, "assignment into absent sample storage",
                "object id " + std::to_string(id) + " with no samples");
}

std::ostream& operator<<(std::ostream& out, const UObject& object) {
  out << object.getId() << ' ' << object.getSampleCount() << ' ' << object.getProbability()
      << std::endl;
  for (uint32_t i = 0; i < object.getSampleCount(); ++i) out << object.sample(i);
  return out;
}

std::istream& operator>>(std::istream& in, UObject& object) {
  uint32_t id;
  if (in >> id) object.setId(id);
  uint32_t count;
  // A failed read of the id or count gives 0 samples, so the loop below reads nothing.
  object.setSampleCount(in >> count ? count : 0);
  double probability;
  if (in >> probability) object.setProbability(probability);
  for (uint32_t i = 0; i < object.getSampleCount(); ++i) in >> object.sample(i);
  return in;
}
