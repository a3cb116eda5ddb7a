/*
 * Failure paths for per-object tables: one refuses an object whose id breaks file order, the other
 * reports a table that cannot be allocated.
 */
#include "ObjectTables.h"

#include <string>

#include "Failure.h"

void requireIdAtReadingPosition(uint32_t id, uint32_t readingPosition, const UData& reader) {
  // A reader of one share of the file reads from its first object on.
  const uint64_t position = uint64_t{reader.getFirstObject()} + readingPosition;
  // With a share starting at object 500, reading position 3 requires id 503.
  if (id == position) return;
  throw Failure(Failure::badInput,
                "object id " + std::to_string(id) + " is not its position " +
                    std::to_string(position) + " in the file (ids must be 0, 1, 2, ... in order)",
                reader.describeLastObject());
}

void failTableTooLarge(const char* what, std::initializer_list<uint64_t> factors) {
  std::string shape;
  for (const uint64_t factor : factors) {
    // Factors 1000, 8 and 3 read "1000 x 8 x 3".
    shape += (shape.empty() ? "" : " x ") + std::to_string(factor);
  }
  throw Failure(Failure::badInput, std::string("not enough memory for ") + what, shape);
}
