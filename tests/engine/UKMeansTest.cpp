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
  three.seedWithFirstSamples(data);
  const std::vector<std::vector<float>> seeds = {{0, 0}, {1, 1}, {2, 2}};
  EXPECT_EQ(centroids(three), seeds);
  // The seed keeps the id of the sample it came from (object 2's first sample is id 4).
  EXPECT_EQ(three.getClusters()[1].getCentroid().getId(), 4u);

  UKMeans five(5);
  five.seedWithFirstSamples(data);
  EXPECT_EQ(five.getK(), 3u);
  EXPECT_EQ(centroids(five), seeds);

  // A k from a user file far beyond the dataset is lowered without being allocated.
  UKMeans huge(4000000000u);
  const RunReport report = runVariant(runVariantOf('D'), huge, data);
  EXPECT_EQ(huge.getK(), 3u);
  EXPECT_EQ(report.requestedK, 4000000000u);
  EXPECT_EQ(resultText(huge, data).substr(0, 6), "4\t2\t3\t");
}

TEST(Seeding, StopsReadingOnceKSeedsAreFound) {
  ScratchDir dir;
  // The third object is malformed; seeding with k = 2 never reaches it.
  UData data(dir.write("set", "3 1\n0 1 1 0 0 1\n1 1 1 1 5 1\n2 1 1 2 x 1\n"));
  UKMeans run(2);
  run.seedWithFirstSamples(data);
  EXPECT_EQ(firstCoordinates(run), (std::vector<float>{0, 5}));
}

TEST(Seeding, AnObjectWithoutSamplesCannotSeed) {
  ScratchDir dir;
  const std::string omit = dir.root().string() + "/";
  UData second(dir.write("second", "3 1\n0 1 1 0 0 1\n1 0 1\n2 1 1 1 5 1\n"));
  expectFailure([&] { UKMeans(2).seedWithFirstSamples(second); }, -1,
                "object without samples cannot give a seed: second: object 1, line 3", omit);
  UData first(dir.write("first", "2 1\n0 0 1\n1 1 1 1 5 1\n"));
  expectFailure([&] { UKMeans(2).seedWithFirstSamples(first); }, 1, "object without samples", omit);
}

TEST(Run, KZeroIsRejectedBeforeAnyPass) {
  ScratchDir dir;
  UData data(dir.write("set", fourObjects));
  for (const RunVariant& variant : runVariants) {
    UKMeans run(0);
    expectFailure([&] { runVariant(variant, run, data); }, 2,
                  "k is 0: there is no cluster to assign the objects to");
    EXPECT_TRUE(run.getClusters().empty()) << variant.label;
  }
}

TEST(Run, ADatasetWithoutObjectsEndsWithNoClusters) {
  ScratchDir dir;
  UData data(dir.write("empty", "0 2\n"));
  for (const RunVariant& variant : runVariants) {
    UKMeans run(3);
    EXPECT_EQ(runVariant(variant, run, data).passes, 1u) << variant.label;
    EXPECT_EQ(run.getK(), 0u) << variant.label;
    EXPECT_EQ(resultText(run, data), "0\t2\t0\t0\n") << variant.label;
  }
}

TEST(Run, ObjectLevelExampleEndsAfterTwoPasses) {
  ScratchDir dir;
  UData data(dir.write("set", "2 2\n0 2 1\n0 0 0 0.5\n1 2 0 0.5\n1 2 1\n2 10 0 0.5\n3 12 0 0.5\n"));
  UKMeans run(2);
  const RunReport report = runVariant(runVariantOf('B'), run, data);
  EXPECT_EQ(report.passes, 2u);
  EXPECT_FALSE(report.stoppedOnCycle);
  EXPECT_FALSE(report.stoppedAtPassLimit);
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
  EXPECT_EQ(runVariant(runVariantOf('A'), run, data).passes, 2u);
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
  for (const RunVariant& variant : runVariants) {
    UKMeans run(1);
    runVariant(variant, run, data);
    EXPECT_EQ(firstCoordinates(run), std::vector<float>{mean}) << variant.label;
  }
}

// A cluster that receives nothing in a pass keeps its centroid, and that is no change.
TEST(Run, AnEmptyClusterKeepsItsCentroid) {
  ScratchDir dir;
  struct Case {
    char variant;
    const char* text;
  };
  const Case cases[] = {
      // The seed of cluster 1 has probability 0, so every cluster costs it 0: cluster 0.
      {'A', "2 1\n0 1 1 0 0 1\n1 1 1 1 10 0\n"},
      // Object 1's expected point is 1, nearer to cluster 0 than to its own seed 10.
      {'D', "2 1\n0 1 1 0 0 1\n1 1 1 1 10 0.1\n"},
  };
  for (const Case& c : cases) {
    UData data(dir.write("set", c.text));
    UKMeans run(2);
    EXPECT_EQ(runVariant(runVariantOf(c.variant), run, data).passes, 2u) << c.variant;
    EXPECT_EQ(firstCoordinates(run), (std::vector<float>{5, 10})) << c.variant;
    EXPECT_EQ(run.getClusters()[1].getMemberCount(), 0u) << c.variant;
    EXPECT_EQ(run.getClusters()[1].getCost(), 0.0) << c.variant;
  }
}

// A pass limit stops a run whose centroids still move, with the members and costs of the
// last pass, and the progress hook hears of every pass.
TEST(Run, APassLimitStopsARunThatStillMoves) {
  ScratchDir dir;
  UData data(dir.write("set", fourObjects));
  data.loadRecords(0);
  RunSettings settings;
  settings.maxPasses = 1;
  std::vector<uint32_t> moved;
  settings.onPass = [&](const PassReport& pass) {
    EXPECT_EQ(pass.pass, moved.size() + 1);
    moved.push_back(pass.centroidsMoved);
  };
  UKMeans limited(2);
  const RunReport report = runVariantOf('B').cluster(limited, data, settings);
  EXPECT_EQ(report.passes, 1u);
  EXPECT_TRUE(report.stoppedAtPassLimit);
  EXPECT_FALSE(report.stoppedOnCycle);
  EXPECT_EQ(moved, std::vector<uint32_t>{0});
  // The centroids stay the seeds; the members are those of pass 1 against them.
  EXPECT_EQ(centroids(limited), (std::vector<std::vector<float>>{{0, 0}, {1, 1}}));
  EXPECT_EQ(limited.getClusters()[0].getMemberCount() + limited.getClusters()[1].getMemberCount(),
            8u);

  settings.maxPasses = 50;
  moved.clear();
  UKMeans free(2);
  const RunReport settled = runVariantOf('B').cluster(free, data, settings);
  EXPECT_FALSE(settled.stoppedAtPassLimit);
  EXPECT_EQ(moved.size(), settled.passes);
  EXPECT_EQ(moved.back(), 0u);
  EXPECT_GT(moved.front(), 0u);
}

// Coordinates that are finite one by one but whose sum is not: the run stops naming the
// cluster and the pass instead of reporting infinite centroids.
TEST(Run, AMeanBeyondFloatRangeStopsTheRun) {
  ScratchDir dir;
  UData data(dir.write("set", "3 1\n0 1 1 0 0 1\n1 1 1 1 3e38 1\n2 1 1 2 3.4e38 1\n"));
  for (const RunVariant& variant : runVariants) {
    UKMeans run(2);
    expectFailure([&] { runVariant(variant, run, data); }, 2,
                  "the mean is not finite: the coordinates or probabilities are beyond what its "
                  "sums can hold: cluster 1, pass 1");
  }
  // Probabilities near the largest double give finite centroids but an infinite cost.
  UData heavy(dir.write("heavy", "2 1\n0 1 1 0 0 1e308\n1 1 1 1 10 1e308\n"));
  UKMeans run(1);
  expectFailure([&] { runVariant(runVariantOf('A'), run, heavy); }, 2, "the cost is not finite");
}

// Seeds 0, 10, 20 and an object at 15: equally near clusters 1 and 2, so cluster 1.
TEST(Assignment, TiesGoToTheLowestIndex) {
  ScratchDir dir;
  UData data(dir.write("set", "4 1\n0 1 1 0 0 1\n1 1 1 1 10 1\n2 1 1 2 20 1\n3 1 1 3 15 1\n"));
  const auto check = [&](auto rule, const char* what) {
    UKMeans run(3);
    run.seedWithFirstSamples(data);
    rule.prepare(data, run.getClusters());
    EXPECT_EQ(assignNow(rule, data, 3, run), 1u) << what;
    EXPECT_EQ(run.getClusters()[1].getMembers(), (std::vector<uint32_t>{3})) << what;
  };
  check(SampleAssignment(), "sample level");
  check(ObjectAssignment(), "object level");
  check(PrunedAssignment(), "pruned");
  check(ExpectedPointAssignment(), "expected points");
}

// Every variant of the table runs, C alone counts what it skipped, and C and E count
// their expected distances.
TEST(Run, OnlyThePrunedVariantReportsAPruneCount) {
  ScratchDir dir;
  UData data(dir.write("set", fourObjects));
  for (const RunVariant& variant : runVariants) {
    UKMeans run(2);
    const RunReport report = runVariant(variant, run, data);
    EXPECT_EQ(report.pruneCount.has_value(), variant.letter == 'C') << variant.label;
    // The variants by expected distance count the distances they computed: every object
    // to every cluster in every pass without the bounds.
    EXPECT_EQ(report.expectedDistances.has_value(), variant.letter == 'C' || variant.letter == 'E')
        << variant.label;
    if (variant.letter == 'E') {
      EXPECT_EQ(report.expectedDistances, report.passes * 4u * 2u);
    }
    EXPECT_EQ(report.requestedK, 2u) << variant.label;
  }
  EXPECT_STREQ(runVariantOf('D').program, "ravlek");
  expectFailure([] { runVariantOf('F'); }, 2, "no run variant F");
}

}  // namespace
