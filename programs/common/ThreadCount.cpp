#include "ThreadCount.h"

#include <cstdlib>

namespace {
// More threads than this are a mistyped value rather than a machine.
constexpr uint32_t mostThreads = 4096;
}  // namespace

uint32_t threadCountFrom(const CommandLine& line) {
  if (const std::optional<uint32_t> given = line.unsignedValue("threads", 1, mostThreads)) {
    return *given;
  }
  const char* environment = std::getenv("RAVLEK_THREADS");
  if (environment == nullptr || *environment == '\0') return 0;
  return parseUnsigned("environment variable RAVLEK_THREADS", environment, 1, mostThreads);
}
