/*
 * Turns a caller's arrays into a filled record store, with all the work done in the constructor.
 * The weights are checked first, then the rows are grouped into objects, which yields objectStarts
 * and, for unsorted ids, the row-to-object and row-to-sample tables. From these fill sizes the
 * store once and writes each row straight to its sample's place through sampleOf. The grouping
 * tables are released at the end of fill; sampleOfRow stays, so that results per sample can be led
 * back to the caller's rows.
 */
#include "ArrayRecords.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#include "Failure.h"

namespace {

[[noreturn]] void failAt(const std::string& what, const std::string& argument, uint64_t row) {
  throw Failure(Failure::badInput, what, argument + ": row " + std::to_string(row));
}

// to_chars without a precision writes the shortest text that reads back as the same double, at
// most 24 characters, so the buffer always suffices.
std::string numberText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// NaN and both infinities fail the first test; -0.0 passes, as it compares equal to 0.
bool isWeight(double value) {
  return std::isfinite(value) && value >= 0;
}

// Compares representations, not values: 0.0 and -0.0 count as different, so storing one weight for
// a whole object never changes a bit of any sample's weight.
bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

ArrayRecords::ArrayRecords(const SampleArrays& arrays)
    : store(std::numeric_limits<uint64_t>::max()) {
  if (arrays.rows == 0) {
    throw Failure(Failure::badInput, "expected at least one sample, found 0 rows", "X");
  }
  if (arrays.dimension == 0) {
    throw Failure(Failure::badInput, "expected at least one coordinate, found 0 columns", "X");
  }
  // Sample ids and member lists count samples in 32 bits.
  if (arrays.rows > std::numeric_limits<uint32_t>::max()) {
    throw Failure(Failure::badInput,
                  "expected at most 4294967295 samples, found " + std::to_string(arrays.rows), "X");
  }
  // Needs no grouping, unlike the count of object weights below, which can only be judged once
  // objectCount is known.
  checkWeights(arrays);
  groupRows(arrays);
  if (arrays.objectWeights != nullptr && arrays.objectWeightCount != objectCount) {
    throw Failure(Failure::badInput,
                  "expected " + std::to_string(objectCount) + " weights, one per object, found " +
                      std::to_string(arrays.objectWeightCount),
                  "object_weight");
  }
  // The sharing test reads objectStarts and objectOfRow, which fill empties before it returns; as
  // an argument it is evaluated first.
  fill(arrays, weightsSharedPerObject(arrays));
}

void ArrayRecords::checkWeights(const SampleArrays& arrays) const {
  if (arrays.sampleWeights != nullptr) {
    for (uint64_t r = 0; r < arrays.rows; ++r) {
      if (!isWeight(arrays.sampleWeights[r])) {
        failAt(
            "expected a finite weight of at least 0, found " + numberText(arrays.sampleWeights[r]),
            "sample_weight", r);
      }
    }
  }
  if (arrays.objectWeights != nullptr) {
    for (uint64_t i = 0; i < arrays.objectWeightCount; ++i) {
      if (!isWeight(arrays.objectWeights[i])) {
        throw Failure(
            Failure::badInput,
            "expected a finite weight of at least 0, found " + numberText(arrays.objectWeights[i]),
            "object_weight: object " + std::to_string(i));
      }
    }
  }
}

void ArrayRecords::groupRows(const SampleArrays& arrays) {
  const uint64_t rows = arrays.rows;
  if (arrays.objects == nullptr) {
    objectCount = static_cast<uint32_t>(rows);
    objectStarts.resize(rows + 1);
    for (uint64_t r = 0; r <= rows; ++r) objectStarts[r] = r;
    return;
  }
  bool sorted = true;
  // Stops at the first descent. Ascending ids take the path that needs no hash map and no table
  // per row.
  for (uint64_t r = 1; r < rows && sorted; ++r) sorted = arrays.objects[r - 1] <= arrays.objects[r];
  if (sorted) {
    groupSortedRows(arrays.objects, rows);
  } else {
    groupAnyRows(arrays.objects, rows);
  }
}

// Ids in ascending order: every run of equal ids is one object, and the rows are in place.
void ArrayRecords::groupSortedRows(const int64_t* objects, uint64_t rows) {
  // Records a start wherever the id changes, then the end: ids 4 4 7 give 0, 2, 3, so object 0 has
  // rows 0 and 1 and object 1 has row 2. There is at least one row, as the constructor refuses
  // none.
  objectStarts.push_back(0);
  for (uint64_t r = 1; r < rows; ++r) {
    if (objects[r] != objects[r - 1]) objectStarts.push_back(r);
  }
  objectStarts.push_back(rows);
  objectCount = static_cast<uint32_t>(objectStarts.size() - 1);
}

// Ids in any order: objects are numbered by their first rows, and each row finds its
// place behind the rows of its object before it.
void ArrayRecords::groupAnyRows(const int64_t* objects, uint64_t rows) {
  // A counting sort in two passes: the first numbers the objects and counts their rows, the second
  // hands out places. Ids 7 3 7 give objects 0 1 0, counts 2 1, starts 0 2 3 and samples 0 2 1 for
  // the rows.
  objectOfRow.resize(rows);
  std::unordered_map<int64_t, uint32_t> numberOf;
  std::vector<uint64_t> counts;
  for (uint64_t r = 0; r < rows; ++r) {
    const auto [entry, added] =
        numberOf.try_emplace(objects[r], static_cast<uint32_t>(counts.size()));
    if (added) counts.push_back(0);
    objectOfRow[r] = entry->second;
    ++counts[entry->second];
  }
  objectCount = static_cast<uint32_t>(counts.size());
  // The sum is made in 64 bits: with 4294967295 objects a 32-bit one would wrap to 0.
  objectStarts.resize(objectCount + uint64_t{1});
  objectStarts[0] = 0;
  for (uint32_t i = 0; i < objectCount; ++i) objectStarts[i + 1] = objectStarts[i] + counts[i];
  bool inPlace = true;
  // The next free sample of each object, beginning at its start; the final entry of objectStarts
  // is an end and belongs to no object.
  std::vector<uint64_t> next(objectStarts.begin(), objectStarts.end() - 1);
  sampleOfRow.resize(rows);
  for (uint64_t r = 0; r < rows; ++r) {
    sampleOfRow[r] = next[objectOfRow[r]]++;
    inPlace = inPlace && sampleOfRow[r] == r;
  }
  // Ids such as 7 7 3 are unsorted yet already grouped, so every row keeps its index. An empty
  // table tells sampleOf and the caller just that, and the swap frees the memory, which clear()
  // need not do.
  if (inPlace) std::vector<uint64_t>().swap(sampleOfRow);
}

// The store keeps one probability per object where all of an object's samples have the
// same one, as it does for a dataset file.
bool ArrayRecords::weightsSharedPerObject(const SampleArrays& arrays) const {
  if (arrays.sampleWeights == nullptr) return true;
  // Without a row table an object's rows stand together, and objectStarts bounds them in the
  // caller's arrays too.
  if (objectOfRow.empty()) {
    for (uint32_t i = 0; i < objectCount; ++i) {
      const double first = arrays.sampleWeights[objectStarts[i]];
      for (uint64_t r = objectStarts[i] + 1; r < objectStarts[i + 1]; ++r) {
        if (!sameBits(arrays.sampleWeights[r], first)) return false;
      }
    }
    return true;
  }
  // arrays.rows is no row's index, so it marks an object of which no row has been met yet.
  std::vector<uint64_t> firstRow(objectCount, arrays.rows);
  for (uint64_t r = 0; r < arrays.rows; ++r) {
    uint64_t& first = firstRow[objectOfRow[r]];
    if (first == arrays.rows) first = r;
    if (!sameBits(arrays.sampleWeights[r], arrays.sampleWeights[first])) return false;
  }
  return true;
}

void ArrayRecords::fill(const SampleArrays& arrays, bool sharedWeights) {
  RecordStore::Shape shape;
  shape.objects = objectCount;
  shape.samples = arrays.rows;
  shape.dimension = arrays.dimension;
  shape.idPerSample = false;
  shape.probabilityPerSample = !sharedWeights;
  RecordStore::Slots slots{};
  // Slots are only usable once sizeFor has succeeded; everything below writes through them into
  // the store.
  if (!store.sizeFor(shape, slots)) {
    throw Failure::notEnoughMemory("the records of the samples", RecordStore::bytesFor(shape), "X");
  }
  // One entry more than there are objects: the last is the end of the last object's samples.
  for (uint32_t i = 0; i <= objectCount; ++i) slots.sampleStarts[i] = objectStarts[i];
  for (uint32_t i = 0; i < objectCount; ++i) {
    const uint64_t first = objectStarts[i];
    const uint64_t count = objectStarts[i + 1] - first;
    slots.textOffsets[i] = i;
    slots.ids[i] = i;
    slots.probabilities[i] = arrays.objectWeights != nullptr ? arrays.objectWeights[i] : 1.0;
    // Fits 32 bits because the constructor limits the rows. Without an id per sample, this first
    // one stands for the object's consecutive run.
    slots.firstSampleIds[i] = static_cast<uint32_t>(first);
    if (sharedWeights) {
      slots.sharedProbabilities[i] = 0.0;
      if (arrays.sampleWeights == nullptr) {
        // count is at least 1, since an object exists only through its rows; 4 rows give each
        // sample 0.25.
        slots.sharedProbabilities[i] = 1.0 / static_cast<double>(count);
      }
    }
  }
  if (arrays.sampleWeights != nullptr && sharedWeights) {
    // Every sample of an object has the same weight: any of its rows gives it.
    if (objectOfRow.empty()) {
      for (uint32_t i = 0; i < objectCount; ++i) {
        slots.sharedProbabilities[i] = arrays.sampleWeights[objectStarts[i]];
      }
    } else {
      // Rows of one object may be scattered here, so each row writes its object's slot; repeated
      // writes put the same bits there.
      for (uint64_t r = 0; r < arrays.rows; ++r) {
        slots.sharedProbabilities[objectOfRow[r]] = arrays.sampleWeights[r];
      }
    }
  } else if (arrays.sampleWeights != nullptr) {
    for (uint64_t r = 0; r < arrays.rows; ++r) {
      slots.sampleProbabilities[sampleOf(r)] = arrays.sampleWeights[r];
    }
  }
  if (arrays.floats != nullptr) {
    copyCoordinates(arrays.floats, arrays, slots.coordinates);
  } else {
    copyCoordinates(arrays.doubles, arrays, slots.coordinates);
  }
  // Frees the grouping tables, which nothing reads after this point. sampleOfRow must survive for
  // getSampleOfRow.
  std::vector<uint32_t>().swap(objectOfRow);
  std::vector<uint64_t>().swap(objectStarts);
}

template <typename Number>
void ArrayRecords::copyCoordinates(const Number* given, const SampleArrays& arrays,
                                   float* into) const {
  const uint32_t d = arrays.dimension;
  for (uint64_t r = 0; r < arrays.rows; ++r) {
    float* sample = into + sampleOf(r) * d;
    const Number* row = given + r * d;
    for (uint32_t l = 0; l < d; ++l) {
      // Checked after narrowing, so a double too large for a float, such as 1e300, is caught along
      // with NaN and infinities given as such.
      const float value = static_cast<float>(row[l]);
      if (!std::isfinite(value)) failCoordinate(row[l], r, l);
      sample[l] = value;
    }
  }
}

// Looks at the number as given, before narrowing, to tell a finite value out of float range from
// one that was never finite.
void ArrayRecords::failCoordinate(double given, uint64_t row, uint32_t column) {
  const std::string what = std::isfinite(given)
                               ? "expected a number within the range of a 32-bit float"
                               : "expected a finite number";
  throw Failure(Failure::badInput, what + ", found " + numberText(given),
                "X: row " + std::to_string(row) + ", column " + std::to_string(column));
}
