#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "AvailableCores.h"
#include "ThreadBudget.h"

namespace {

// Every value of a thread count against the work of a step: a chosen count is taken as it
// is; 0 gives one thread per `perThread` units, at least one, at most every core.
TEST(ThreadBudgetTest, EveryCountMeansOneThing) {
  const uint32_t cores = availableCores();
  struct Case {
    uint32_t threads;
    uint64_t work;
    uint64_t perThread;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0, 8000, 1},
      {0, 7999, 8000, 1},
      {0, 16000, 8000, std::min(2u, cores)},
      {0, uint64_t{8000} * 100000, 8000, cores},
      {0, 5, 0, std::min(5u, cores)},
      {1, uint64_t{8000} * 100000, 8000, 1},
      {3, 0, 8000, 3},
      {cores + 7, 100, 1, cores + 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(threadsForWork(c.threads, c.work, c.perThread), c.expected)
        << c.threads << " threads, " << c.work << " units, " << c.perThread << " per thread";
  }
  EXPECT_EQ(budgetThreads(0), cores);
  EXPECT_EQ(budgetThreads(1), 1u);
  EXPECT_EQ(budgetThreads(cores + 7), cores + 7);
}

}  // namespace
