#pragma once

#include <cstdint>
#include <vector>

#include "UObject.h"
#include "UninitializedAllocator.h"

// One object of a RecordStore, seen in place: nothing is copied. The coordinates of its
// samples lie one sample after the other; ids and probabilities come from per-sample
// arrays, or from the object's first id and shared probability where the store keeps
// them that way.
struct ObjectRecord {
  uint32_t id = 0;
  uint32_t sampleCount = 0;
  uint32_t dimension = 0;
  double probability = 0.0;
  // sampleCount x dimension
  const float* coordinates = nullptr;
  // nullptr: sample s has the id firstSampleId + s.
  const uint32_t* sampleIds = nullptr;
  uint32_t firstSampleId = 0;
  // nullptr: every sample has sharedProbability.
  const double* sampleProbabilities = nullptr;
  double sharedProbability = 0.0;

  const float* sample(uint32_t s) const { return coordinates + size_t{s} * dimension; }
  uint32_t sampleId(uint32_t s) const {
    return sampleIds != nullptr ? sampleIds[s] : firstSampleId + s;
  }
  double sampleProbability(uint32_t s) const {
    return sampleProbabilities != nullptr ? sampleProbabilities[s] : sharedProbability;
  }
};

// The objects of a dataset as the reader parsed them, in file order, held in memory in
// flat arrays, so that passes read samples in place instead of parsing or copying them. It
// never takes more than its byte limit: an append that would exceed it drops the store
// (it then holds nothing and takes no more appends), and the reader goes on without it.
//
// Most datasets number the samples of an object consecutively and give them all one
// probability; the store then keeps one id and one probability per object, and at
// dimension 4 a sample takes 16 bytes instead of 28. The first object that breaks either
// form turns it into per-sample arrays from then on.
class RecordStore {
 public:
  // 0 keeps nothing.
  explicit RecordStore(uint64_t byteLimit);

  uint32_t getObjectCount() const { return static_cast<uint32_t>(textOffsets.size()); }
  uint64_t getSampleCount() const { return sampleStarts.back(); }
  uint32_t getDimension() const { return dimension; }
  bool isDropped() const { return dropped; }
  // Bytes the arrays have taken.
  uint64_t getByteSize() const;

  // The number of objects the dataset announces: the store lets go of the records as soon
  // as the objects held so far show that all of them would not fit.
  void expect(uint32_t objects) { expectedObjects = objects; }

  // Appends the object that follows the last one held; the first one fixes the
  // dimension. Does nothing once dropped; may drop the store.
  void append(const UObject& object, uint64_t textOffset);

  // Lets go of every record for good.
  void release() { drop(); }

  uint64_t getByteLimit() const { return limit; }

  // A whole dataset at once, for a reader that has counted its objects and samples and
  // knows which form its sample ids and probabilities take (ParallelRecordLoad).
  struct Shape {
    uint32_t objects = 0;
    uint64_t samples = 0;
    uint32_t dimension = 0;
    // Some object does not number its samples consecutively.
    bool idPerSample = false;
    // Some object does not give all its samples one probability.
    bool probabilityPerSample = false;
  };
  // Where such a reader puts the values; the arrays the shape does not use are nullptr.
  struct Slots {
    uint64_t* sampleStarts;  // objects + 1, the first one 0
    uint64_t* textOffsets;
    uint32_t* ids;
    double* probabilities;
    float* coordinates;  // samples x dimension
    uint32_t* firstSampleIds;
    double* sharedProbabilities;
    uint32_t* sampleIds;
    double* sampleProbabilities;
  };
  // Bytes the arrays of a store of that shape take.
  static uint64_t bytesFor(const Shape& shape);
  // Sizes the arrays of a store that holds nothing yet to exactly `shape`, and tells
  // where the values go; the caller fills every slot before the store is read. False,
  // holding nothing, when that would take more than the limit or than memory gives.
  bool sizeFor(const Shape& shape, Slots& slots);
  // The same in two steps, for a reader that places the samples before it has counted the
  // objects: first the per-sample arrays of `shape` (its object count left aside), then,
  // once the objects are known, the per-object ones; the slots of each step are set in
  // `slots`. Each step false, holding nothing, as sizeFor is.
  bool sizeSamplesFor(const Shape& shape, Slots& slots);
  bool sizeObjectsFor(uint32_t objects, Slots& slots);
  // For a store sized with per-sample probabilities and filled: keeps one probability per
  // object when every object's samples share theirs bit for bit, the form a reader of the
  // dataset text would have chosen for the same values.
  void shareEqualProbabilities();

  // Inline, so that a pass that reads only part of the view pays for no more.
  ObjectRecord object(uint32_t index) const;
  // Index of the first sample of object `index` among all samples; index = getObjectCount()
  // gives the sample count.
  uint64_t firstSampleOf(uint32_t index) const { return sampleStarts[index]; }
  // Coordinates of the sample of that index among all samples.
  const float* sampleCoordinates(uint64_t sample) const {
    return coordinates.data() + sample * dimension;
  }
  uint64_t textOffsetOf(uint32_t index) const { return textOffsets[index]; }
  // The holder has the object's sample count and the store's dimension.
  void copyInto(uint32_t index, UObject& holder) const;

 private:
  void drop();
  void freeArrays();
  void expandIds();
  void expandProbabilities();
  // Arrays that sizeFor grows without zeroing them first.
  template <typename T>
  using Array = std::vector<T, UninitializedAllocator<T>>;

  template <typename T>
  bool reserveFor(Array<T>& array, size_t wanted);

  bool mayFitAll() const;

  uint64_t limit;
  bool dropped = false;
  uint32_t expectedObjects = 0;
  // Samples sized by sizeSamplesFor whose objects are still to be sized.
  uint64_t pendingSamples = 0;
  // Bytes the arrays hold, without their spare capacity.
  uint64_t usedBytes = 0;
  uint32_t dimension = 0;
  Array<uint64_t> sampleStarts{0};  // objects + 1
  Array<uint64_t> textOffsets;
  Array<uint32_t> ids;
  Array<double> probabilities;
  Array<float> coordinates;
  // Per object while every object so far has consecutive ids (resp. one probability).
  Array<uint32_t> firstSampleIds;
  Array<double> sharedProbabilities;
  bool idPerSample = false;
  bool probabilityPerSample = false;
  Array<uint32_t> sampleIds;
  Array<double> sampleProbabilities;
};

inline ObjectRecord RecordStore::object(uint32_t index) const {
  ObjectRecord record;
  const uint64_t first = sampleStarts[index];
  record.id = ids[index];
  record.sampleCount = static_cast<uint32_t>(sampleStarts[index + 1] - first);
  record.dimension = dimension;
  record.probability = probabilities[index];
  record.coordinates = coordinates.data() + first * dimension;
  if (idPerSample) {
    record.sampleIds = sampleIds.data() + first;
  } else {
    record.firstSampleId = firstSampleIds[index];
  }
  if (probabilityPerSample) {
    record.sampleProbabilities = sampleProbabilities.data() + first;
  } else {
    record.sharedProbability = sharedProbabilities[index];
  }
  return record;
}
