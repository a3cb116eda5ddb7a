#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ThreadTeam.h"

namespace {

// Many pieces of work in a row, as the passes of a run give them: every item is claimed
// once, every call has an index of its own below the team's size, and no index runs twice
// at the same time.
TEST(ThreadTeamTest, EveryItemOnceEveryIndexAlone) {
  for (const uint32_t size : {1u, 2u, 4u, 16u}) {
    ThreadTeam team(size);
    constexpr uint32_t items = 300;
    std::vector<std::atomic<uint32_t>> claims(items);
    const auto running = std::make_unique<std::atomic<bool>[]>(size);
    std::atomic<uint32_t> badIndex{0};
    for (uint32_t round = 0; round < 2000; ++round) {
      std::atomic<uint32_t> next{0};
      team.run([&](uint32_t t) {
        if (t >= size || running[t].exchange(true)) {
          ++badIndex;
          return;
        }
        for (uint32_t item; (item = next.fetch_add(1)) < items;) ++claims[item];
        running[t] = false;
      });
      ASSERT_GE(next.load(), items) << "size " << size << ", round " << round;
    }
    EXPECT_EQ(badIndex.load(), 0u) << "size " << size;
    for (uint32_t item = 0; item < items; ++item)
      ASSERT_EQ(claims[item].load(), 2000u) << "size " << size << ", item " << item;
  }
}

// One team serves steps that take different counts of its threads, in any order: each
// piece runs on at most its count, every index below it, and still claims every item.
TEST(ThreadTeamTest, AStepTakesAtMostItsThreads) {
  ThreadTeam team(6);
  for (uint32_t round = 0; round < 3000; ++round) {
    const uint32_t threads = std::vector<uint32_t>{1, 3, 6, 2, 40, 0}[round % 6];
    const uint32_t most = std::min(std::max(threads, 1u), 6u);
    std::atomic<uint32_t> next{0}, badIndex{0}, inside{0}, mostInside{0};
    team.run(threads, [&](uint32_t t) {
      if (t >= most) ++badIndex;
      const uint32_t now = ++inside;
      for (uint32_t seen = mostInside.load(); now > seen;) {
        if (mostInside.compare_exchange_weak(seen, now)) break;
      }
      while (next.fetch_add(1) < 200) {
      }
      --inside;
    });
    ASSERT_GE(next.load(), 200u) << "round " << round;
    ASSERT_EQ(badIndex.load(), 0u) << threads << " threads, round " << round;
    ASSERT_LE(mostInside.load(), most) << threads << " threads, round " << round;
  }
}

// A failure on the caller or on another thread reaches the caller once every call has
// finished, and the team goes on with the next piece of work.
TEST(ThreadTeamTest, FailureReachesCallerAndTeamGoesOn) {
  ThreadTeam team(4);
  for (const uint32_t failing : {0u, 1u, 3u}) {
    std::atomic<uint32_t> next{0};
    std::atomic<uint32_t> active{0};
    const auto task = [&](uint32_t t) {
      ++active;
      // The failing index throws at any item but the first of the piece.
      for (uint32_t item; (item = next.fetch_add(1)) < 20000;) {
        if (t == failing && item > 0) {
          --active;
          throw std::runtime_error("failed");
        }
      }
      --active;
    };
    bool thrown = false;
    try {
      // Given again until the failing index took part (a worker may come too late for a
      // piece, or find it done).
      for (uint32_t attempt = 0; attempt < 10000; ++attempt) {
        next = 0;
        team.run(task);
      }
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    EXPECT_TRUE(thrown) << "failing index " << failing;
    EXPECT_EQ(active.load(), 0u) << "a call was still running when the failure arrived";
    std::atomic<uint32_t> done{0};
    team.run([&](uint32_t) { ++done; });
    EXPECT_GE(done.load(), 1u);
  }
}

}  // namespace
