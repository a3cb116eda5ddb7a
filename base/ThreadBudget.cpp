/*
 * Turns a thread setting into an actual count, where 0 means not chosen.
 */
#include "ThreadBudget.h"

#include <algorithm>

#include "AvailableCores.h"

uint32_t budgetThreads(uint32_t threads) {
  return threads != 0 ? threads : availableCores();
}

uint32_t threadsForWork(uint32_t threads, uint64_t work, uint64_t perThread) {
  if (threads != 0) return threads;
  // With perThread 8000, 20000 units want 2 threads and 500 want 1.
  const uint64_t wanted = std::max<uint64_t>(work / std::max<uint64_t>(perThread, 1), 1);
  return static_cast<uint32_t>(std::min<uint64_t>(wanted, availableCores()));
}
