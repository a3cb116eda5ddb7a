#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Distance.h"
#include "EngineTestSupport.h"
#include "ExpectFailure.h"
#include "ScratchDir.h"
#include "UKMeans.h"

namespace {

using namespace engine_test;

// Seeds the run from the dataset's first objects and prepares the pruning tables.
struct PrunedFixture {
  PrunedFixture(const ScratchDir& dir, const std::string& text, uint32_t k)
      : data(dir.write("set", text)), run(k) {
    run.seedWithFirstSamples(data);
    rule.prepare(data, run.getClusters());
  }
  void moveCentroid(uint32_t cluster, float x) {
    run.getCluster(cluster).getCentroid().setCoordinate(0, x);
  }
  UData data;
  UKMeans run;
  PrunedAssignment rule;
};

TEST(PrunedAssignment, FirstPassSkipsWhatIsFartherThanTheNearest) {
  ScratchDir dir;
  // Object 3 at the origin lies 2, 5 and 2 from the seeds.
  PrunedFixture f(dir, "4 2\n0 1 1 0 2 0 1\n1 1 1 1 5 0 1\n2 1 1 2 0 2 1\n3 1 1 3 0 0 1\n", 3);
  EXPECT_EQ(assignNow(f.rule, f.data, 3, f.run), 0u);
  EXPECT_EQ(f.rule.getPruneCount(), 1u);
  EXPECT_EQ(f.run.getClusters()[0].getCost(), 2.0);
}

TEST(PrunedAssignment, LaterPassBoundsUseTheCentroidShift) {
  ScratchDir dir;
  // Object 3 at 0, cached 1, 4 and 6 from the seeds; the centroids then move by 0.5, 0.25
  // and 3: upper bounds 1.5, 4.25, 9 and lower bounds 0.5, 3.75, 3.
  PrunedFixture f(dir, "4 1\n0 1 1 0 1 1\n1 1 1 1 4 1\n2 1 1 2 6 1\n3 1 1 3 0 1\n", 3);
  f.moveCentroid(0, 1.5f);
  f.moveCentroid(1, 4.25f);
  f.moveCentroid(2, 3.0f);
  EXPECT_EQ(assignNow(f.rule, f.data, 3, f.run), 0u);
  EXPECT_EQ(f.rule.getPruneCount(), 2u);
  EXPECT_EQ(f.run.getClusters()[0].getCost(), 1.5);
  // Only the computed entry is refreshed; the skipped ones keep their older distance.
  EXPECT_EQ(f.rule.cachedDistance(3, 0), 1.5);
  EXPECT_EQ(f.rule.cachedDistance(3, 1), 4.0);
  EXPECT_EQ(f.rule.cachedDistance(3, 2), 6.0);
}

// The bounds must never skip the cluster an exhaustive search picks, whatever the
// probabilities. Each case moves one centroid after the tables were filled.
TEST(PrunedAssignment, NeverSkipsTheNearestCluster) {
  struct Case {
    const char* what;
    const char* text;
    uint32_t moved;
    float moveTo;
    uint32_t nearest;
    double cost;
  };
  const Case cases[] = {
      // Probability 4: the expected distance moves four times as far as the centroid.
      // Cached 4 and 8; cluster 0 moves from 1 to 3 and is then 12 away.
      {"sum above 1", "3 1\n0 1 1 0 1 1\n1 1 1 1 2 1\n2 1 1 2 0 4\n", 0, 3.0f, 1, 8.0},
      // Samples 0 (2) and 10 (-1): cached 5 to cluster 0 at 5 and 22 to cluster 1 at 12;
      // cluster 1 moves to -3, where the expected distance is -7.
      {"negative probability", "3 1\n0 1 1 0 5 1\n1 1 1 1 12 1\n2 2 1 2 0 2 3 10 -1\n", 1, -3.0f, 1,
       -7.0},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    PrunedFixture f(dir, c.text, 2);
    f.moveCentroid(c.moved, c.moveTo);
    EXPECT_EQ(assignNow(f.rule, f.data, 2, f.run), c.nearest) << c.what;
    EXPECT_EQ(f.run.getClusters()[c.nearest].getCost(), c.cost) << c.what;
  }
}

TEST(PrunedAssignment, DecidesByExpectedDistanceNotItsSquare) {
  ScratchDir dir;
  // Samples (0,0) and (10,0): 5 from (0,0) against sqrt(34) from (5,3), but expected
  // squared distances of 50 against 34.
  const char* const text = "3 2\n0 1 1 0 0 0 1\n1 1 1 1 5 3 1\n2 2 1 2 0 0 0.5 3 10 0 0.5\n";
  PrunedFixture f(dir, text, 2);
  EXPECT_EQ(assignNow(f.rule, f.data, 2, f.run), 0u);
  EXPECT_EQ(f.run.getClusters()[0].getCost(), 5.0);
  ObjectAssignment byObject;
  EXPECT_EQ(assignNow(byObject, f.data, 2, f.run), 1u);
  EXPECT_EQ(f.run.getClusters()[1].getCost(), 34.0);
}

TEST(PrunedAssignment, RunReportsItsPruneCount) {
  ScratchDir dir;
  UData data(dir.write("set", "3 1\n0 1 1 0 0 1\n1 1 1 1 10 1\n2 1 1 2 1 1\n"));
  UKMeans one(1);
  EXPECT_EQ(runVariant(runVariantOf('C'), one, data).pruneCount, 0u);
  // Pass 1 skips cluster 1 for objects 0 and 2 and cluster 0 for object 1; pass 2 the same.
  UKMeans two(2);
  const RunReport report = runVariant(runVariantOf('C'), two, data);
  EXPECT_EQ(report.pruneCount, 6u);
  EXPECT_EQ(report.passes, 2u);
}

TEST(ExpectedPointAssignment, ExpectedPointSpreadAndCharge) {
  struct Case {
    const char* object;  // two samples of dimension 2
    float centroid;      // first coordinate; the second is 0
    float expected;      // first coordinate of the expected point
    double spread;
    double charge;
  };
  const Case cases[] = {
      {"0 2 1 0 0 0 0.5 1 2 0 0.5", 1, 1, 1.0, 1.0},
      {"0 2 1 0 0 0 0.5 1 2 0 0.5", 0, 1, 1.0, 2.0},
      // The object's own probability scales the distance, not the spread.
      {"0 2 2 0 0 0 0.5 1 2 0 0.5", 0, 1, 1.0, 3.0},
      // Not normalised: (2,0) twice with 0.25 is (1,0), whose spread is 2 x 0.25 x 1.
      {"0 2 1 0 2 0 0.25 1 2 0 0.25", 2, 1, 0.5, 1.5},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    UData data(dir.write("set", std::string("1 2\n") + c.object + "\n"));
    UKMeans run(1);
    run.seedWithFirstSamples(data);
    ExpectedPointAssignment rule;
    rule.prepare(data, run.getClusters());
    EXPECT_EQ(rule.expectedPoint(0)[0], c.expected) << c.object;
    EXPECT_EQ(rule.expectedPoint(0)[1], 0.0f) << c.object;
    EXPECT_EQ(rule.spread(0), c.spread) << c.object;
    run.getCluster(0).getCentroid().setCoordinate(0, c.centroid);
    run.getCluster(0).getCentroid().setCoordinate(1, 0.0f);
    EXPECT_EQ(assignNow(rule, data, 0, run), 0u);
    EXPECT_EQ(run.getClusters()[0].getCost(), c.charge) << c.object;
  }
}

// The charge answers for the centroids as they are, even through a rule whose last pass
// saw other centroids: it never reads the centroid block laid out for that pass.
TEST(ExpectedPointAssignment, AChargeReadsNoStateOfAPass) {
  ScratchDir dir;
  UData data(dir.write("set", "3 1\n0 1 1 0 0 1\n1 1 1 1 2 1\n2 1 1 2 1 1\n"));
  UKMeans run(2);
  run.seedWithFirstSamples(data);
  ExpectedPointAssignment reused;
  reused.prepare(data, run.getClusters());
  reused.beginPass(run.getClusters());
  run.getCluster(0).getCentroid().setCoordinate(0, 100.0f);
  data.rewind();
  data.readNextRecord();
  data.readNextRecord();
  const ObjectRecord atOne = data.readNextRecord();
  // (100 - 1)^2 from cluster 0 as it is now, (2 - 1)^2 from cluster 1.
  EXPECT_EQ(std::as_const(reused).charge(atOne, 2, 0, run.getClusters()), 9801.0);
  EXPECT_EQ(std::as_const(reused).charge(atOne, 2, 1, run.getClusters()), 1.0);
  ExpectedPointAssignment fresh;
  fresh.prepare(data, run.getClusters());
  EXPECT_EQ(std::as_const(fresh).charge(atOne, 2, 0, run.getClusters()), 9801.0);
}

TEST(ExpectedPointAssignment, AnObjectWithoutSamplesSitsAtTheOrigin) {
  ScratchDir dir;
  UData data(dir.write("set", "3 1\n0 1 1 0 5 1\n1 1 1 1 -1 1\n2 0 1\n"));
  UKMeans run(2);
  runVariant(runVariantOf('D'), run, data);
  EXPECT_EQ(firstCoordinates(run), (std::vector<float>{5, -1}));
  // The origin is nearer to -1: charged 1, and no member.
  EXPECT_EQ(run.getClusters()[1].getCost(), 1.0);
  EXPECT_EQ(run.getClusters()[1].getMembers(), (std::vector<uint32_t>{1}));
}

TEST(VariantTables, AnObjectIdThatIsNotItsPositionIsRejected) {
  const char* const texts[] = {
      "3 1\n0 1 1 0 0 1\n2 1 1 1 5 1\n1 1 1 2 9 1\n",  // swapped
      "3 1\n0 1 1 0 0 1\n1 1 1 1 5 1\n7 1 1 2 9 1\n",  // past the table
  };
  const char* const where[] = {"set: object 1, line 3", "set: object 2, line 4"};
  ScratchDir dir;
  // Read from the records held in memory, and from the text and the spill file.
  for (int t = 0; t < 4; ++t) {
    UData::Settings settings;
    if (t >= 2) settings.recordMemory = 0;
    UData data(dir.write("set", texts[t % 2]), settings);
    data.loadRecords(1);
    ASSERT_EQ(data.records() != nullptr, t < 2);
    for (const char variant : {'C', 'D'}) {
      UKMeans run(2);
      expectFailure([&] { runVariant(runVariantOf(variant), run, data); }, 2,
                    std::string("is not its position ") + (t % 2 == 0 ? "1" : "2") + " in the file",
                    dir.root().string() + "/");
      expectFailure([&] { runVariant(runVariantOf(variant), run, data); }, 2, where[t % 2],
                    dir.root().string() + "/");
    }
  }
}

// Generated datasets: `objects` objects of dimension 2 around one of `blobs` centres
// `spacing` apart, the first objects one per blob; each object's sample probabilities sum
// to `mass` exactly (dyadic fractions, written without rounding).
std::string generatedDataset(uint32_t seed, uint32_t objects, uint32_t blobs, float spacing,
                             double mass) {
  static const std::vector<std::vector<double>> weightings = {{1},
                                                              {0.5, 0.5},
                                                              {0.25, 0.75},
                                                              {0.125, 0.375, 0.5},
                                                              {0.25, 0.25, 0.25, 0.25},
                                                              {0.0625, 0.1875, 0.25, 0.5}};
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> jitter(-2.0f, 2.0f);
  std::string text = std::to_string(objects) + " 2\n";
  uint32_t sampleId = 0;
  for (uint32_t i = 0; i < objects; ++i) {
    const uint32_t blob = i < blobs ? i : random() % blobs;
    const std::vector<double>& weights = weightings[random() % weightings.size()];
    text += std::to_string(i) + " " + std::to_string(weights.size()) + " 1\n";
    for (const double weight : weights) {
      const float x = spacing * static_cast<float>(blob) + jitter(random);
      const float y = spacing * static_cast<float>(blob % 2) + jitter(random);
      text += std::to_string(sampleId++) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
              std::to_string(mass * weight) + "\n";
    }
  }
  return text;
}

// The exhaustive search that the pruned run must agree with: every cluster's expected
// Euclidean distance, ties to the lowest index.
struct ExhaustiveEuclidean {
  struct Scratch {};
  void prepare(UData&, const std::vector<UCluster>&) {}
  void beginPass(const std::vector<UCluster>&) {}
  void finish(RunReport&) {}
  void collect(Scratch&) {}
  uint32_t assign(const ObjectRecord& object, uint32_t row, const std::vector<UCluster>& clusters,
                  Scratch&) const {
    uint32_t best = 0;
    double bestDistance = charge(object, row, 0, clusters);
    for (uint32_t j = 1; j < clusters.size(); ++j) {
      const double e = charge(object, row, j, clusters);
      if (bestDistance > e) {
        bestDistance = e;
        best = j;
      }
    }
    return best;
  }
  double charge(const ObjectRecord& object, uint32_t, uint32_t cluster,
                const std::vector<UCluster>& clusters) const {
    return expectedEuclideanDistance(object, coordinatesOf(clusters[cluster].getCentroid()));
  }
};

TEST(PrunedRun, MakesTheExhaustiveSearchsChoices) {
  struct Case {
    uint32_t seed;
    double mass;
  };
  const Case cases[] = {{1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 3.0}, {5, 7.5}};
  ScratchDir dir;
  for (const Case& c : cases) {
    UData data(dir.write("set", generatedDataset(c.seed, 60, 4, 3.0f, c.mass)));
    UKMeans pruned(5);
    const RunReport prunedReport = runVariant(runVariantOf('C'), pruned, data);
    UKMeans exhaustive(5);
    ExhaustiveEuclidean rule;
    const RunReport exhaustiveReport = exhaustive.clusterWith(rule, data);
    EXPECT_EQ(resultText(pruned, data), resultText(exhaustive, data)) << c.seed;
    EXPECT_EQ(prunedReport.passes, exhaustiveReport.passes) << c.seed;
    EXPECT_NE(prunedReport.pruneCount, 0u) << "nothing was skipped, so nothing was tested";
    // Variant E is the same search without the bounds: the same result, more expected
    // distances computed (and all of them: every object to every cluster in every pass).
    UKMeans unpruned(5);
    const RunReport unprunedReport = runVariant(runVariantOf('E'), unpruned, data);
    EXPECT_EQ(resultText(unpruned, data), resultText(pruned, data)) << c.seed;
    EXPECT_EQ(unprunedReport.passes, prunedReport.passes) << c.seed;
    EXPECT_EQ(unprunedReport.expectedDistances, uint64_t{60} * 5 * unprunedReport.passes);
    EXPECT_LT(prunedReport.expectedDistances, unprunedReport.expectedDistances) << c.seed;
  }
}

TEST(ExpectedPointRun, AgreesWithTheObjectLevelRunOnSeparatedData) {
  ScratchDir dir;
  for (uint32_t seed = 10; seed < 14; ++seed) {
    UData data(dir.write("set", generatedDataset(seed, 80, 3, 50.0f, 1.0)));
    UKMeans byPoint(3), byObject(3);
    runVariant(runVariantOf('D'), byPoint, data);
    runVariant(runVariantOf('B'), byObject, data);
    for (uint32_t j = 0; j < 3; ++j) {
      EXPECT_EQ(byPoint.getClusters()[j].getMembers(), byObject.getClusters()[j].getMembers());
      EXPECT_EQ(byPoint.getClusters()[j].getCentroid(), byObject.getClusters()[j].getCentroid());
    }
  }
}

}  // namespace
