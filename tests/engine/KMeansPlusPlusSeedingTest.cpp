#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"
#include "ExpectFailure.h"
#include "KMeansPlusPlusSeeding.h"
#include "RunVariant.h"
#include "ScratchDir.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

// Eight objects of two samples in the plane; object i's samples have ids 2i and 2i + 1 and
// its first sample lies at points[i]. Objects 0 and 5 have the same first sample, so the
// dataset has seven distinct candidates.
const std::pair<float, float> points[] = {{0, 0},  {1, 0}, {10, 0}, {10, 1},
                                          {0, 10}, {0, 0}, {5, 5},  {9, 9}};

std::string eightObjects() {
  std::string text = "8 2\n";
  for (uint32_t i = 0; i < 8; ++i) {
    const auto [x, y] = points[i];
    text += std::to_string(i) + " 2 1\n";
    text += std::to_string(2 * i) + " " + std::to_string(x) + " " + std::to_string(y) + " 0.5\n";
    text += std::to_string(2 * i + 1) + " 100 100 0.5\n";
  }
  return text;
}

// The objects whose first samples the seeding chose, by their sample ids.
std::vector<uint32_t> chosenObjects(const std::vector<UTuple>& seeds) {
  std::vector<uint32_t> objects;
  for (const UTuple& seed : seeds) objects.push_back(seed.getId() / 2);
  return objects;
}

class KMeansPlusPlusSeeding : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string file = dir.write("eight.txt", eightObjects());
};

// The draws as an independent implementation of the same arithmetic (xoshiro256** seeded
// by splitmix64, a 53-bit uniform times the file-order sum) gives them.
TEST_F(KMeansPlusPlusSeeding, PinnedSeedsForFixedSeeds) {
  struct Case {
    uint64_t seed;
    std::vector<uint32_t> objects;
  };
  const Case cases[] = {
      {0, {4, 5, 2}}, {1, {5, 4, 3}}, {2, {7, 4, 0}}, {3, {0, 6, 2}}, {4, {3, 7, 1}},
  };
  for (const Case& c : cases) {
    UData data(file);
    const std::vector<UTuple> seeds = kMeansPlusPlusSeeds(data, 3, c.seed);
    EXPECT_EQ(chosenObjects(seeds), c.objects) << "seed " << c.seed;
    for (size_t s = 0; s < seeds.size(); ++s) {
      const auto [x, y] = points[c.objects[s]];
      ASSERT_EQ(seeds[s].getDimension(), 2u);
      EXPECT_EQ(seeds[s].coordinate(0), x);
      EXPECT_EQ(seeds[s].coordinate(1), y);
      EXPECT_EQ(seeds[s].getProbability(), 0.5);
    }
  }
}

TEST_F(KMeansPlusPlusSeeding, SameSeedSameSeedsAndAnotherSeedOthers) {
  UData data(file);
  const std::vector<uint32_t> first = chosenObjects(kMeansPlusPlusSeeds(data, 4, 12345));
  UData fresh(file);
  EXPECT_EQ(chosenObjects(kMeansPlusPlusSeeds(fresh, 4, 12345)), first);
  EXPECT_EQ(chosenObjects(kMeansPlusPlusSeeds(data, 4, 12345)), first);  // a reused reader
  EXPECT_NE(chosenObjects(kMeansPlusPlusSeeds(data, 4, 12346)), first);
}

// A candidate equal to a seed is never drawn: asked for more seeds than there are distinct
// first samples, every seed differs and all seven come back.
TEST_F(KMeansPlusPlusSeeding, SeedsAreDistinctAndFewerOnlyWhenTheDataHasNoMore) {
  for (const uint32_t k : {7u, 8u, 1000u}) {
    for (uint64_t seed = 0; seed < 20; ++seed) {
      UData data(file);
      const std::vector<UTuple> seeds = kMeansPlusPlusSeeds(data, k, seed);
      ASSERT_EQ(seeds.size(), 7u) << "k " << k << ", seed " << seed;
      for (size_t a = 0; a < seeds.size(); ++a) {
        for (size_t b = a + 1; b < seeds.size(); ++b) EXPECT_NE(seeds[a], seeds[b]);
      }
    }
  }
  UData data(file);
  EXPECT_EQ(kMeansPlusPlusSeeds(data, 1, 3).size(), 1u);
  EXPECT_TRUE(kMeansPlusPlusSeeds(data, 0, 3).empty());
  UData none(dir.write("none.txt", "0 2\n"));
  EXPECT_TRUE(kMeansPlusPlusSeeds(none, 3, 3).empty());
  // One point repeated: one seed, whatever k.
  UData same(dir.write("same.txt", "3 1\n0 1 1 0 4 1\n1 1 1 1 4 1\n2 1 1 2 4 1\n"));
  EXPECT_EQ(kMeansPlusPlusSeeds(same, 3, 3).size(), 1u);
}

// Every object is a candidate, so one without samples stops the seeding wherever it is.
TEST_F(KMeansPlusPlusSeeding, ObjectWithoutSamplesFails) {
  const std::string late = dir.write("late.txt", "3 1\n0 1 1 0 4 1\n1 1 1 1 5 1\n2 0 1\n");
  UData data(late);
  expectFailure([&] { kMeansPlusPlusSeeds(data, 2, 0); }, -1,
                "object without samples cannot give a seed: late.txt: object 2, line 4",
                dir.root().string() + "/");
}

// Four blobs of 40 objects, three samples each, far apart; the file lists the blobs one
// after the other, so the first objects, whose first samples the first-sample seeding
// takes, all lie in the first blob.
const float blobCentres[4][2] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};

std::string fourBlobs() {
  std::string text = "160 2\n";
  uint32_t sampleId = 0;
  for (uint32_t i = 0; i < 160; ++i) {
    const float* centre = blobCentres[i / 40];
    text += std::to_string(i) + " 3 1\n";
    for (uint32_t s = 0; s < 3; ++s) {
      const float dx = static_cast<float>((i * 7 + s * 3) % 11) - 5.0f;
      const float dy = static_cast<float>((i * 5 + s * 7) % 13) - 6.0f;
      text += std::to_string(sampleId++) + " " + std::to_string(centre[0] + dx) + " " +
              std::to_string(centre[1] + dy) + " 0.3333333\n";
    }
  }
  return text;
}

TEST(KMeansPlusPlusRun, EndsCheaperThanFirstSampleSeedingWhenTheFirstObjectsCluster) {
  ScratchDir dir;
  const std::string file = dir.write("blobs.txt", fourBlobs());
  for (const RunVariant& variant : runVariants) {
    UData data(file);
    data.loadRecords(0);
    UKMeans first(4);
    variant.cluster(first, data, RunSettings());
    for (uint64_t seed = 0; seed < 5; ++seed) {
      RunSettings settings;
      settings.seeding = Seeding::kMeansPlusPlus;
      settings.seed = seed;
      UKMeans plusPlus(4);
      variant.cluster(plusPlus, data, settings);
      ASSERT_EQ(plusPlus.getK(), 4u);
      // The first-sample seeds all start in one blob, and two blobs end up sharing a
      // centroid; k-means++ finds one centroid per blob.
      EXPECT_LT(plusPlus.getTotalCost() * 5, first.getTotalCost())
          << variant.label << ", seed " << seed;
      for (const auto& centre : blobCentres) {
        bool found = false;
        for (const UCluster& cluster : plusPlus.getClusters()) {
          const UTuple& c = cluster.getCentroid();
          found = found || (std::abs(c.coordinate(0) - centre[0]) < 5 &&
                            std::abs(c.coordinate(1) - centre[1]) < 5);
        }
        EXPECT_TRUE(found) << variant.label << ", seed " << seed << ", blob at " << centre[0]
                           << ", " << centre[1];
      }
    }
  }
}

TEST(KMeansPlusPlusRun, LowersKToTheDistinctFirstSamplesAndRepeatsItself) {
  ScratchDir dir;
  UData data(dir.write("eight.txt", eightObjects()));
  data.loadRecords(0);
  RunSettings settings;
  settings.seeding = Seeding::kMeansPlusPlus;
  settings.seed = 3;
  for (const RunVariant& variant : runVariants) {
    UKMeans lowered(50);
    const RunReport report = variant.cluster(lowered, data, settings);
    EXPECT_EQ(report.requestedK, 50u);
    EXPECT_EQ(lowered.getK(), 7u) << variant.label;
    UKMeans once(3), again(3);
    variant.cluster(once, data, settings);
    variant.cluster(again, data, settings);
    for (uint32_t j = 0; j < 3; ++j) {
      EXPECT_EQ(once.getClusters()[j].getCentroid(), again.getClusters()[j].getCentroid());
    }
    EXPECT_EQ(once.getTotalCost(), again.getTotalCost());
  }
}

}  // namespace

namespace {

RunSettings plusPlusFrom(uint64_t seed, uint32_t restarts) {
  RunSettings settings;
  settings.seeding = Seeding::kMeansPlusPlus;
  settings.seed = seed;
  settings.restarts = restarts;
  return settings;
}

}  // namespace

// Restart r is the run from seed + r; the run kept is the first of the lowest total cost,
// and the same restarts keep the same run.
TEST(KMeansPlusPlusRun, RestartsKeepTheEarliestOfTheLowestCost) {
  ScratchDir dir;
  UData data(dir.write("blobs.txt", fourBlobs()));
  data.loadRecords(0);
  constexpr uint64_t seed = 11;
  constexpr uint32_t restarts = 6;
  for (const RunVariant& variant : runVariants) {
    double lowest = 0;
    uint32_t lowestAt = 0;
    std::vector<std::string> results;
    for (uint32_t r = 0; r < restarts; ++r) {
      UKMeans single(5);
      variant.cluster(single, data, plusPlusFrom(seed + r, 1));
      if (r == 0 || single.getTotalCost() < lowest) {
        lowest = single.getTotalCost();
        lowestAt = r;
      }
      results.push_back(engine_test::resultText(single, data));
    }
    UKMeans restarted(5), again(5);
    const RunReport report = variant.cluster(restarted, data, plusPlusFrom(seed, restarts));
    variant.cluster(again, data, plusPlusFrom(seed, restarts));
    EXPECT_EQ(restarted.getTotalCost(), lowest) << variant.label;
    EXPECT_EQ(report.keptRestart, lowestAt) << variant.label;
    EXPECT_EQ(report.restarts, restarts) << variant.label;
    EXPECT_EQ(engine_test::resultText(restarted, data), results[lowestAt]) << variant.label;
    EXPECT_EQ(engine_test::resultText(again, data), results[lowestAt]) << variant.label;
  }
}
