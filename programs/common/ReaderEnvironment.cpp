/*
 * Turns the two RAVLEK_ environment variables into reader settings, one parser for each, and
 * rejects a value it cannot read with a Failure that quotes the text and names the variable.
 */
#include "ReaderEnvironment.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AvailableMemory.h"
#include "Failure.h"

namespace {

uint64_t recordMemoryFromEnvironment(uint32_t sharers) {
  const char* value = std::getenv("RAVLEK_MEMORY_CAP");
  if (value == nullptr || *value == '\0') {
    // Only this default is divided among the sharers; the max keeps a count of 0 from dividing by
    // zero.
    return defaultRecordMemory(UData::Settings::defaultRecordMemory) / std::max(1u, sharers);
  }
  uint64_t mebibytes = 0;
  const char* end = value + std::strlen(value);
  const auto [at, error] = std::from_chars(value, end, mebibytes);
  // The cap is held in bytes, so the largest number of MiB is 2^44 - 1.
  constexpr uint64_t largest = ~uint64_t{0} >> 20;
  // from_chars skips no spaces and takes no suffix, so "512MB" stops at the M with at != end and
  // is refused, as is "512 ".
  if (error != std::errc() || at != end || mebibytes > largest) {
    throw Failure(Failure::badInput,
                  "unknown value '" + std::string(value) +
                      "', expected a whole number of MiB from 0 to " + std::to_string(largest),
                  "environment variable RAVLEK_MEMORY_CAP");
  }
  // MiB to bytes: 512 gives 536870912. The bound above keeps the shift from losing high bits.
  return mebibytes << 20;
}

bool spillFromEnvironment() {
  const char* value = std::getenv("RAVLEK_SPILL");
  if (value == nullptr || *value == '\0' || std::strcmp(value, "on") == 0) return true;
  if (std::strcmp(value, "off") == 0) return false;
  throw Failure(Failure::badInput, "unknown value '" + std::string(value) + "', expected on or off",
                "environment variable RAVLEK_SPILL");
}

}  // namespace

UData::Settings readerSettingsFromEnvironment(uint32_t sharers) {
  UData::Settings settings;
  settings.recordMemory = recordMemoryFromEnvironment(sharers);
  settings.spill.enabled = spillFromEnvironment();
  return settings;
}
