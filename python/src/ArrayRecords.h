#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RecordStore.h"

// The samples of a fit as a caller's arrays hold them, read in place: row r of the
// coordinates is one sample. Exactly one of `floats` and `doubles` is set, rows x
// dimension in C order.
struct SampleArrays {
  uint64_t rows = 0;
  uint32_t dimension = 0;
  const float* floats = nullptr;
  const double* doubles = nullptr;
  // The object of each row; rows of equal value form one object, numbered in the order of
  // their first rows, and keep their rows' order. nullptr: each row is an object of its own.
  const int64_t* objects = nullptr;
  // The probability of each row's sample; nullptr: 1 / its object's sample count.
  const double* sampleWeights = nullptr;
  // The probability of each object, in object order; nullptr: 1.
  const double* objectWeights = nullptr;
  uint64_t objectWeightCount = 0;
};

// The records of such arrays in the engine's own layout (RecordStore): objects 0, 1, 2, ...
// in the order of their first rows, their samples numbered 0, 1, 2, ... over the whole
// store, each object's consecutively. The coordinates are copied once, into the store,
// and checked as they are. Anything the arrays hold that no dataset could is a Failure
// with status 2 naming the argument, the row and the column.
class ArrayRecords {
 public:
  explicit ArrayRecords(const SampleArrays& arrays);

  uint32_t getObjectCount() const { return objectCount; }
  // The store, once: it is moved out to the reader.
  RecordStore takeStore() { return std::move(store); }
  // The sample index of each row in the store; empty when every row is the sample of its
  // own index (the objects' rows stand together and in order).
  const std::vector<uint64_t>& getSampleOfRow() const { return sampleOfRow; }

 private:
  void groupRows(const SampleArrays& arrays);
  void groupSortedRows(const int64_t* objects, uint64_t rows);
  void groupAnyRows(const int64_t* objects, uint64_t rows);
  void checkWeights(const SampleArrays& arrays) const;
  bool weightsSharedPerObject(const SampleArrays& arrays) const;
  void fill(const SampleArrays& arrays, bool sharedWeights);
  template <typename Number>
  void copyCoordinates(const Number* given, const SampleArrays& arrays, float* into) const;
  [[noreturn]] static void failCoordinate(double given, uint64_t row, uint32_t column);
  uint64_t sampleOf(uint64_t row) const { return sampleOfRow.empty() ? row : sampleOfRow[row]; }

  uint32_t objectCount = 0;
  // Per object, its first sample in the store; objectCount + 1 entries.
  std::vector<uint64_t> objectStarts;
  // The object of each row, while rows are grouped; empty when the rows are their own objects.
  std::vector<uint32_t> objectOfRow;
  std::vector<uint64_t> sampleOfRow;
  RecordStore store;
};
