/*
 * Composes a failure's full message at construction, so that what() only hands out a pointer.
 */
#include "Failure.h"

Failure::Failure(int status, std::string what, std::string where)
    : status_(status), problem_(std::move(what)), location_(std::move(where)) {
  // Reads the members, since the parameters are already moved from.
  message_ = location_.empty() ? problem_ : problem_ + ": " + location_;
}

Failure Failure::notEnoughMemory(const std::string& what, uint64_t bytes, std::string where) {
  return Failure(badInput,
                 "not enough memory for " + what + ": " + std::to_string(bytes) + " bytes",
                 std::move(where));
}
