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

// A Failure (status 2) naming the object unless its id is `position`.
void requireIdAtReadingPosition(uint32_t id, uint32_t position, const UData& reader);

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
