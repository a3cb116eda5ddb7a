#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "UTuple.h"

// One uncertain object: an id, a probability of its own and `sampleCount` samples that
// all have the object's dimension. As with UTuple, the sample block may be absent, and
// assignment into an absent block ends with status 1.
class UObject {
 public:
  explicit UObject(uint32_t dimension = 0, uint32_t sampleCount = 0, uint32_t id = 0,
                   double probability = 1.0);
  UObject(const UObject& other);
  UObject& operator=(const UObject& other);
  ~UObject();

  // Gives every existing sample the new dimension; their coordinate values are lost.
  // The reader sets both for every object it reads, mostly to what they are already.
  void setDimension(uint32_t value) {
    if (value != dimension) changeDimension(value);
  }
  // A changed count replaces the samples by fresh ones of the object's dimension.
  void setSampleCount(uint32_t count) {
    if (count != sampleCount) replaceSamples(count);
  }
  void clear();

  // Checked access: an index at or past the sample count ends with status -1.
  UTuple& sample(uint32_t index);
  const UTuple& sample(uint32_t index) const;
  UTuple getSample(uint32_t index) const { return sample(index); }
  void setSample(uint32_t index, const UTuple& tuple) { sample(index) = tuple; }
  bool hasStorage() const { return samples != nullptr; }

  double getProbability() const { return probability; }
  void setProbability(double value) { probability = value; }
  uint32_t getId() const { return id; }
  void setId(uint32_t value) { id = value; }
  uint32_t getSampleCount() const { return sampleCount; }
  uint32_t getDimension() const { return dimension; }

 private:
  void changeDimension(uint32_t value);
  void replaceSamples(uint32_t count);
  [[noreturn]] void failIndex(uint32_t index) const;
  [[noreturn]] void failAbsentStorage() const;

  double probability;
  uint32_t id;
  uint32_t sampleCount;
  uint32_t dimension;
  std::unique_ptr<UTuple[]> samples;
};

// "id count probability" and a flushed line end, then every sample's text form.
std::ostream& operator<<(std::ostream& out, const UObject& object);
// The object record of a dataset: id, sample count, probability, then the samples, each
// read with the object's current dimension. A sample count that cannot be extracted
// reads as no samples.
std::istream& operator>>(std::istream& in, UObject& object);
