#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "ExpectFailure.h"
#include "ScratchDir.h"
#include "UKMeans.h"

namespace {

using namespace engine_test;

// First samples (0,0), (0,0), (1,1), (2,2); every object has a second sample elsewhere.
const char* const fourObjects =
    "4 2\n"
    "0 2 1\n0 0 0 0.5\n1 5 5 0.5\n"
    "1 2 1\n2 0 0 0.5\n3 6 6 0.5\n"
    "2 2 1\n4 1 1 0.5\n5 7 7 0.5\n"
    "3 2 1\n6 2 2 0.5\n7 8 8 0.5\n";

std::vector<std::vector<float>> centroids(const UKMeans& run) {
  std::vector<std::vector<float>> all;
  for (const UCluster& cluster : run.getClusters()) {
    const UTuple& c = cluster.getCentroid();
    all.push_back({c.coordinate(0), c.coordinate(1)});
  }
  return all;
}

TEST(Seeding, TakesDistinctFirstSamplesAndLowersK) {
  ScratchDir dir;
  UData data(dir.write("set", fourObjects));
  UKMeans three(3);
  three.initialize(data);
  const std::vector<std::vector<float>> seeds = {{0, 0}, {1, 1}, {2, 2}};
  EXPECT_EQ(centroids(three), seeds);
  // The seed keeps the id of the sample it came from (object 2's first sample is id 4).
  EXPECT_EQ(three.getClusters()[1].getCentroid().getId(), 4u);

  UKMeans five(5);
  five.initialize(data);
  EXPECT_EQ(five.getK(), 3u);
  EXPECT_EQ(centroids(five), seeds);

  // A k from a user file far beyond the dataset is lowered without being allocated.
  UKMeans huge(4000000000u);
  runVariant(Variant::expectedPoint, huge, data);
  EXPECT_EQ(huge.getK(), 3u);
  EXPECT_EQ(resultText(huge, data).substr(0, 6), "4\t2\t3\t");
}

TEST(Seeding, StopsReadingOnceKSeedsAreFound) {
  ScratchDir dir;
  // The third object is malformed; seeding with k = 2 never reaches it.
  UData data(dir.write("set", "3 1\n0 1 1 0 0 1\n1 1 1 1 5 1\n2 1 1 2 x 1\n"));
  UKMeans run(2);
  run.initialize(data);
  EXPECT_EQ(firstCoordinates(run), (std::vector<float>{0, 5}));
}

TEST(Seeding, AnObjectWithoutSamplesCannotSeed) {
  ScratchDir dir;
  const std::string omit = dir.root().string() + "/";
  UData second(dir.write("second", "3 1\n0 1 1 0 0 1\n1 0 1\n2 1 1 1 5 1\n"));
  expectFailure([&] { UKMeans(2).initialize(second); }, -1,
                "object without samples cannot give a seed: second: object 1, line 3", omit);
  UData first(dir.write("first", "2 1\n0 0 1\n1 1 1 1 5 1\n"));
  expectFailure([&] { UKMeans(2).initialize(first); }, 1, "object without samples", omit);
}

TEST(Run, KZeroIsRejectedBeforeAnyPass) {
  ScratchDir dir;
  UData data(dir.write("set", fourObjects));
  for (const Variant variant : allVariants) {
    UKMeans run(0);
    expectFailure([&] { runVariant(variant, run, data); }, 2,
                  "k is 0: there is no cluster to assign the objects to");
    EXPECT_EQ(run.passCount(), 0u) << nameOf(variant);
  }
}

TEST(Run, ADatasetWithoutObjectsEndsWithNoClusters) {
  ScratchDir dir;
  UData data(dir.write("empty", "0 2\n"));
  for (const Variant variant : allVariants) {
    UKMeans run(3);
    runVariant(variant, run, data);
    EXPECT_EQ(run.getK(), 0u) << nameOf(variant);
    EXPECT_EQ(run.passCount(), 1u) << nameOf(variant);
    EXPECT_EQ(resultText(run, data), "0\t2\t0\t0\n") << nameOf(variant);
  }
}

TEST(Run, ObjectLevelExampleEndsAfterTwoPasses) {
  ScratchDir dir;
  UData data(dir.write("set", "2 2\n0 2 1\n0 0 0 0.5\n1 2 0 0.5\n1 2 1\n2 10 0 0.5\n3 12 0 0.5\n"));
  UKMeans run(2);
  run.runByObject(data);
  EXPECT_EQ(run.passCount(), 2u);
  EXPECT_FALSE(run.stoppedOnCycle());
  EXPECT_EQ(centroids(run), (std::vector<std::vector<float>>{{1, 0}, {11, 0}}));
  EXPECT_EQ(run.getClusters()[0].getCost(), 1.0);
  EXPECT_EQ(run.getClusters()[1].getCost(), 1.0);
  EXPECT_EQ(run.getTotalCost(), 2.0);
  EXPECT_EQ(run.getClusters()[1].getMembers(), (std::vector<uint32_t>{2, 3}));
}

TEST(Run, ASingleClusterEndsOnceItSitsAtTheMean) {
  ScratchDir dir;
  UData data(dir.write("set", "3 1\n0 1 1 0 0 1\n1 1 1 1 3 2\n2 1 1 2 9 1\n"));
  UKMeans run(1);
  run.runBySample(data);
  EXPECT_EQ(run.passCount(), 2u);
  EXPECT_EQ(firstCoordinates(run), (std::vector<float>{4}));
  // probability x squared distance: 16 + 2 x 1 + 25
  EXPECT_EQ(run.getTotalCost(), 43.0);
}

// A mean is the single-precision sum of the samples one after the other in file order,
// whichever variant assigned them: here the small samples vanish one by one into the large
// first one, where a sum per object first would keep them.
TEST(Run, MeansSumTheSamplesOneAfterTheOtherInFileOrder) {
  std::vector<float> samples = {1e8f};
  for (int i = 0; i < 8; ++i) samples.push_back(1.0f);
  for (int i = 0; i < 8; ++i) samples.push_back(1.0f);
  samples.push_back(3.0f);
  std::string text = "2 1\n0 9 1\n";
  for (uint32_t s = 0; s < samples.size(); ++s) {
    if (s == 9) text += "1 9 1\n";
    text += std::to_string(s) + " " + std::to_string(samples[s]) + " 0.1\n";
  }
  float sum = 0.0f;
  for (const float x : samples) sum = sum + x;
  const float mean = static_cast<float>(static_cast<double>(sum) / samples.size());
  ASSERT_NE(mean, static_cast<float>((1e8 + 8.0) / samples.size())) << "the fixture shows nothing";
  ScratchDir dir;
  UData data(dir.write("set", text));
  for (const Variant variant : allVariants) {
    UKMeans run(1);
    runVariant(variant, run, data);
    EXPECT_EQ(firstCoordinates(run), std::vector<float>{mean}) << nameOf(variant);
  }
}

// A cluster that receives nothing in a pass keeps its centroid, and that is no change.
TEST(Run, AnEmptyClusterKeepsItsCentroid) {
  ScratchDir dir;
  struct Case {
    Variant variant;
    const char* text;
  };
  const Case cases[] = {
      // The seed of cluster 1 has probability 0, so every cluster costs it 0: cluster 0.
      {Variant::sample, "2 1\n0 1 1 0 0 1\n1 1 1 1 10 0\n"},
      // Object 1's expected point is 1, nearer to cluster 0 than to its own seed 10.
      {Variant::expectedPoint, "2 1\n0 1 1 0 0 1\n1 1 1 1 10 0.1\n"},
  };
  for (const Case& c : cases) {
    UData data(dir.write("set", c.text));
    UKMeans run(2);
    runVariant(c.variant, run, data);
    EXPECT_EQ(run.passCount(), 2u) << nameOf(c.variant);
    EXPECT_EQ(firstCoordinates(run), (std::vector<float>{5, 10})) << nameOf(c.variant);
    EXPECT_EQ(run.getClusters()[1].getMemberCount(), 0u) << nameOf(c.variant);
    EXPECT_EQ(run.getClusters()[1].getCost(), 0.0) << nameOf(c.variant);
  }
}

// Seeds 0, 10, 20 and an object at 15: equally near clusters 1 and 2, so cluster 1.
TEST(Assignment, TiesGoToTheLowestIndex) {
  ScratchDir dir;
  UData data(dir.write("set", "4 1\n0 1 1 0 0 1\n1 1 1 1 10 1\n2 1 1 2 20 1\n3 1 1 3 15 1\n"));
  const UObject tied = readObject(data, 3);
  for (const Variant variant : allVariants) {
    UKMeans run(3);
    run.initialize(data);
    PrunedAssignment pruned;
    pruned.prepare(data, run.getClusters());
    ExpectedPointAssignment expected;
    expected.prepare(data, run.getClusters());
    uint32_t chosen = 99;
    switch (variant) {
      case Variant::sample:
        chosen = run.assignSample(tied.sample(0));
        break;
      case Variant::object:
        chosen = run.assignObject(tied);
        break;
      case Variant::pruned:
        chosen = run.assignWithPruning(tied, pruned);
        break;
      case Variant::expectedPoint:
        chosen = run.assignByExpectedPoint(tied, expected);
        break;
    }
    EXPECT_EQ(chosen, 1u) << nameOf(variant);
    EXPECT_EQ(run.getClusters()[1].getMembers(), (std::vector<uint32_t>{3})) << nameOf(variant);
  }
}

}  // namespace
