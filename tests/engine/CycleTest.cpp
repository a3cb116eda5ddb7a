#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CentroidCycleWatch.h"
#include "CyclingDataset.h"
#include "EngineTestSupport.h"
#include "ScratchDir.h"
#include "UKMeans.h"

namespace {

using namespace engine_test;

// The frame's use of the watch, on a made-up sequence of one-centroid sets: `tail` sets
// before a cycle of `length` sets. Returns the step at which the watch saw a set again
// (0 when it never did within `limit` steps) and the set it stopped on.
struct Watched {
  uint32_t step = 0;
  uint32_t stoppedAt = 0;
};

Watched watch(uint32_t tail, uint32_t length, uint32_t limit) {
  const auto state = [&](uint32_t n) { return n < tail ? n : tail + (n - tail) % length; };
  std::vector<UCluster> clusters(1);
  UTuple set(1, 0);
  set.setCoordinate(0, 0.0f);
  clusters[0].setCentroid(set);
  CentroidCycleWatch watch;
  watch.start(clusters);
  std::vector<UTuple> means(1, UTuple(1, 0));
  for (uint32_t n = 1; n <= limit; ++n) {
    means[0].setCoordinate(0, static_cast<float>(state(n)));
    if (watch.returnsToSavedSet(means)) return {n, state(n - 1)};
    clusters[0].setCentroid(means[0]);
    watch.afterMove(clusters);
  }
  return {};
}

TEST(CentroidCycleWatch, MeetsEveryCycleSoonAfterItBegins) {
  for (uint32_t tail = 0; tail < 12; ++tail) {
    for (uint32_t length = 2; length < 12; ++length) {
      const Watched w = watch(tail, length, 1000);
      ASSERT_NE(w.step, 0u) << tail << " " << length;
      EXPECT_LE(w.step, 2 * (tail + length) + length) << tail << " " << length;
      EXPECT_GE(w.stoppedAt, tail) << "stopped before the cycle: " << tail << " " << length;
    }
  }
  // A sequence that never repeats is never stopped.
  EXPECT_EQ(watch(2000, 2, 1000).step, 0u);
}

TEST(CycleDetection, ARunWhoseCentroidsCycleEndsOnTheLastPass) {
  ScratchDir dir;
  UData data(dir.write("set", cyclingDataset));
  UKMeans run(2);
  const RunReport report = runVariant(runVariantOf('D'), run, data);
  ASSERT_TRUE(report.stoppedOnCycle);
  EXPECT_EQ(report.passes, 3u);
  EXPECT_EQ(firstCoordinates(run), (std::vector<float>{7.0f, 38.0f / 6}));

  // Members and costs belong to the centroids left behind: assigning every object against
  // them again gives the same.
  UKMeans again(2);
  again.seedWithFirstSamples(data);
  for (uint32_t j = 0; j < 2; ++j)
    again.getCluster(j).setCentroid(run.getClusters()[j].getCentroid());
  ExpectedPointAssignment rule;
  rule.prepare(data, again.getClusters());
  for (uint32_t i = 0; i < 4; ++i) assignNow(rule, data, i, again);
  for (uint32_t j = 0; j < 2; ++j) {
    EXPECT_EQ(run.getClusters()[j].getMembers(), again.getClusters()[j].getMembers());
    EXPECT_EQ(run.getClusters()[j].getCost(), again.getClusters()[j].getCost());
  }
  EXPECT_EQ(run.getClusters()[1].getMembers(), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(run.getTotalCost(), run.getClusters()[0].getCost() + run.getClusters()[1].getCost());
}

TEST(CycleDetection, ConvergingRunsAreNotStopped) {
  ScratchDir dir;
  // Objects drifting in a chain: the centroids move for many passes before they settle,
  // so the saved set is replaced several times.
  std::string chain = "40 1\n";
  for (uint32_t i = 0; i < 40; ++i) {
    const uint32_t x = i < 2 ? i : i * i;
    chain += std::to_string(i) + " 1 1 " + std::to_string(i) + " " + std::to_string(x) + " 1\n";
  }
  UData data(dir.write("set", chain));
  for (const RunVariant& variant : runVariants) {
    UKMeans run(2);
    const RunReport report = runVariant(variant, run, data);
    EXPECT_FALSE(report.stoppedOnCycle) << variant.label;
    EXPECT_GT(report.passes, 4u) << variant.label;
  }
  // Finished for good: a run allowed one more pass ends where the first did, on a pass
  // that moved nothing.
  for (const char letter : {'A', 'B'}) {
    UKMeans run(2);
    const RunReport report = runVariant(runVariantOf(letter), run, data);
    EXPECT_FALSE(report.stoppedAtPassLimit) << letter;
    RunSettings oneMore;
    oneMore.maxPasses = report.passes + 1;
    UKMeans again(2);
    const RunReport repeated = runVariantOf(letter).cluster(again, data, oneMore);
    EXPECT_EQ(repeated.passes, report.passes) << letter;
    EXPECT_FALSE(repeated.stoppedAtPassLimit) << letter;
  }
}

}  // namespace
