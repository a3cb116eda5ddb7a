/*
 * Asks the kernel for the affinity mask first, then falls back to the standard library.
 */
#include "AvailableCores.h"

#include <sched.h>

#include <thread>

uint32_t availableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<uint32_t>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 for unknown.
  return hardware > 0 ? hardware : 1;
}
