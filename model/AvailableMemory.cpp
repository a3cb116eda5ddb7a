/*
 * Estimates the memory the process can still take from kernel text files, with sysconf as a
 * fallback, and derives a record limit from it. The file readers return the largest uint64_t for a
 * missing number, so std::min drops that source; availableMemory turns it into 0 for callers.
 */
#include "AvailableMemory.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>

namespace {
constexpr uint64_t unknown = std::numeric_limits<uint64_t>::max();

// The value of `key` in /proc/meminfo, in bytes.
uint64_t meminfoBytes(const std::string& key) {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  uint64_t kibibytes = 0;
  std::string unit;
  while (meminfo >> name >> kibibytes) {
    // Consumes the rest of the line, so that a line without a unit does not swallow the next name.
    std::getline(meminfo, unit);
    if (name == key) return kibibytes << 10;
  }
  return unknown;
}

// A number from a file of the control group (cgroup v2), or unknown ("max", or none).
uint64_t cgroupNumber(const std::string& file) {
  std::ifstream in("/sys/fs/cgroup/" + file);
  uint64_t value = 0;
  if (!(in >> value)) return unknown;
  return value;
}

uint64_t cgroupRoom() {
  const uint64_t limit = cgroupNumber("memory.max");
  const uint64_t used = cgroupNumber("memory.current");
  if (limit == unknown || used == unknown) return unknown;
  // Usage may have reached the limit or passed it, and the unsigned difference would then wrap.
  return limit > used ? limit - used : 0;
}
}  // namespace

uint64_t availableMemory() {
  uint64_t available = meminfoBytes("MemAvailable:");
  if (available == unknown) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) available = uint64_t(pages) * uint64_t(pageSize);
  }
  available = std::min(available, cgroupRoom());
  return available == unknown ? 0 : available;
}

uint64_t defaultRecordMemory(uint64_t fallback) {
  const uint64_t available = availableMemory();
  return available == 0 ? fallback : available / 4;
}
