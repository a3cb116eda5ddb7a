#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <vector>

#include "UData.h"
#include "UObject.h"

// Helpers for the per-object tables that some variants keep for the length of a run. The
// tables are filled in reading order and looked up by object id, so an object whose id is
// not its reading position would use another object's entry or one past the table; both
// are refused.

// A Failure (status 2) naming the object unless its id is its position in the file: the
// reader's first object (a reader of one share starts past 0) plus `readingPosition`.
void requireIdAtReadingPosition(uint32_t id, uint32_t readingPosition, const UData& reader);

// Calls visit(position, record) for every object in reading order, after requiring its id
// to be its position: in place when the reader holds every record, otherwise through a
// pass of the reader. Either way the reader ends as after a pass.
template <typename Visit>
void visitObjectsInReadingOrder(UData& reader, Visit&& visit) {
  reader.rewind();
  const RecordStore* records = reader.records();
  if (records == nullptr) {
    for (uint32_t i = 0; reader.hasNext(); ++i) {
      const ObjectRecord object = reader.readNextRecord();
      requireIdAtReadingPosition(object.id, i, reader);
      visit(i, object);
    }
    return;
  }
  const uint32_t objects = records->getObjectCount();
  const uint64_t first = reader.getFirstObject();
  for (uint32_t i = 0; i < objects; ++i) {
    const ObjectRecord object = records->object(i);
    if (object.id != first + i) {
      reader.skipHeldRecords(i + 1);
      requireIdAtReadingPosition(object.id, i, reader);
    }
    visit(i, object);
  }
  if (objects > 0) reader.skipHeldRecords(objects);
}

// Sizes `table` to the product of `factors` elements of value-initialised storage. A size
// that does not fit the address space, or memory that cannot be had, is a Failure (status
// 2) that says what the table is for.
template <typename T>
void sizeTable(std::vector<T>& table, std::initializer_list<uint64_t> factors, const char* what);

[[noreturn]] void failTableTooLarge(const char* what, std::initializer_list<uint64_t> factors);

template <typename T>
void sizeTable(std::vector<T>& table, std::initializer_list<uint64_t> factors, const char* what) {
  uint64_t count = 1;
  for (const uint64_t factor : factors) {
    if (factor != 0 && count > table.max_size() / factor) failTableTooLarge(what, factors);
    count *= factor;
  }
  try {
    table.assign(static_cast<size_t>(count), T{});
  } catch (const std::bad_alloc&) {
    failTableTooLarge(what, factors);
  }
}
