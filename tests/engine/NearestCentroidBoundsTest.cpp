#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "ExpectedPointAssignment.h"
#include "Failure.h"
#include "NearestCentroidBounds.h"
#include "ScratchDir.h"
#include "UKMeans.h"

namespace {

using namespace engine_test;

std::vector<UCluster> clustersAt(const std::vector<float>& xs) {
  std::vector<UCluster> clusters(xs.size());
  for (size_t j = 0; j < xs.size(); ++j) {
    UTuple centroid(1, 0);
    centroid.setCoordinate(0, xs[j]);
    clusters[j].setCentroid(centroid);
  }
  return clusters;
}

// A point at 0.5 between centroids at 0, 10, 20, ...: its cluster 0 is kept while the others
// stay far, and given up as soon as a move could let one of them come nearer.
TEST(NearestCentroidBounds, KeepsAClusterOnlyWhileNoOtherCanBeNearer) {
  std::vector<UCluster> clusters = clustersAt({0, 10, 20, 30, 40, 50});
  NearestCentroidBounds bounds;
  bounds.reset(1, 6, 1);
  const auto placeAfresh = [&] {
    std::vector<double> d;
    for (const UCluster& c : clusters)
      d.push_back(std::pow(0.5 - c.getCentroid().coordinate(0), 2));
    bounds.record(0, 0, d.data(), static_cast<uint32_t>(d.size()));
  };
  const auto moveTo = [&](uint32_t j, float x) { clusters[j].getCentroid().setCoordinate(0, x); };
  bounds.beginPass(clusters);
  EXPECT_FALSE(bounds.hasBound(0)) << "no bound before a first placement";
  placeAfresh();

  moveTo(1, 9);  // the nearest other centroid is now 8.5 away
  bounds.beginPass(clusters);
  ASSERT_TRUE(bounds.hasBound(0));
  EXPECT_EQ(bounds.previousCluster(0), 0u);
  EXPECT_TRUE(bounds.stillNearest(0, 0.25));
  // 9.5 - 1 = 8.5 is the bound left; 8.4 squared is below it, 8.6 squared is not.
  bounds.beginPass(clusters);
  EXPECT_TRUE(bounds.stillNearest(0, 8.4 * 8.4));
  bounds.beginPass(clusters);
  EXPECT_FALSE(bounds.stillNearest(0, 8.6 * 8.6));

  placeAfresh();
  moveTo(2, 1);  // a move of 19 leaves no bound
  bounds.beginPass(clusters);
  EXPECT_FALSE(bounds.stillNearest(0, 0.25));
  EXPECT_FALSE(bounds.hasBound(0));

  placeAfresh();
  moveTo(3, NAN);
  bounds.beginPass(clusters);
  EXPECT_FALSE(bounds.hasBound(0)) << "a centroid that is not a number voids the pass";
}

TEST(NearestCentroidBounds, KeptOnlyForManyClusters) {
  std::vector<UCluster> clusters = clustersAt({0, 10, 20, 30});
  NearestCentroidBounds bounds;
  bounds.reset(1, 4, 1);
  const std::vector<double> d = {0.25, 90.25, 380.25, 870.25};
  bounds.beginPass(clusters);
  bounds.record(0, 0, d.data(), 4);
  bounds.beginPass(clusters);
  EXPECT_FALSE(bounds.hasBound(0));
}

// Objects of one to three samples on a small integer grid, where many expected points lie
// exactly as far from two centroids, plus a few so far out that their distances overflow.
std::string gridDataset(uint32_t seed, uint32_t objects, double mass, bool farOut) {
  std::mt19937 random(seed);
  std::string text = std::to_string(objects) + " 2\n";
  uint32_t sampleId = 0;
  for (uint32_t i = 0; i < objects; ++i) {
    const uint32_t samples = 1 + random() % 3;
    text += std::to_string(i) + " " + std::to_string(samples) + " 1\n";
    for (uint32_t s = 0; s < samples; ++s) {
      std::string x = std::to_string(random() % 9), y = std::to_string(random() % 5);
      if (farOut && i > 20 && random() % 25 == 0) x = random() % 2 ? "3e38" : "-3e38";
      text += std::to_string(sampleId++) + " " + x + " " + y + " " +
              std::to_string(mass / samples) + "\n";
    }
  }
  return text;
}

TEST(ExpectedPointRun, KeepsEveryChoiceOfComputingEveryDistance) {
  struct Case {
    uint32_t seed, objects, k;
    double mass;
    bool farOut;
  };
  const Case cases[] = {{1, 300, 6, 1.0, false},
                        {2, 300, 9, 1.0, false},
                        {3, 500, 12, 0.75, false},
                        {4, 300, 7, 1.0, true},
                        {5, 400, 16, 3.0, true}};
  ScratchDir dir;
  for (const Case& c : cases) {
    UData data(dir.write("set", gridDataset(c.seed, c.objects, c.mass, c.farOut)));
    data.loadRecords(0);
    // Both runs end alike: with the same result file, or with the same failure where
    // coordinates far out make a mean overflow.
    const auto outcome = [&](ExpectedPointAssignment& rule) {
      UKMeans run(c.k);
      try {
        const RunReport report = run.clusterWith(rule, data);
        return resultText(run, data) + "passes " + std::to_string(report.passes) + ", total " +
               std::to_string(std::bit_cast<uint64_t>(run.getTotalCost()));
      } catch (const Failure& failure) {
        return std::string("failure: ") + failure.what();
      }
    };
    ExpectedPointAssignment withBounds, everyDistance(false);
    EXPECT_EQ(outcome(withBounds), outcome(everyDistance)) << c.seed;
  }
}

}  // namespace
