#include <gtest/gtest.h>

#include <cmath>

#include "DistanceRows.h"
#include "GeneratedDataset.h"
#include "MedoidSearch.h"
#include "MethodsTestSupport.h"
#include "ObjectDistance.h"
#include "ThreadTeam.h"

namespace {

TEST(ObjectDistance, ExpectedAndExpectedSquaredByHand) {
  // a: (0,0) and (2,0), b: (0,3), of equal weights within each object; the probabilities
  // of a do not sum to 1, which the weights make up for.
  const UncertainObjects objects = objectsOf(
      "2 2\n"
      "0 2 1\n0 0 0 0.25\n1 2 0 0.25\n"
      "1 1 1\n2 0 3 1\n");
  const ObjectDistance expected(objects, ObjectDistanceKind::expected);
  const ObjectDistance squared(objects, ObjectDistanceKind::expectedSquared);
  EXPECT_DOUBLE_EQ(expected(0, 1), 0.5 * 3.0 + 0.5 * std::sqrt(13.0));
  EXPECT_EQ(expected(0, 1), expected(1, 0));
  EXPECT_EQ(expected(1, 1), 0.0);
  // Over the pairs, (9 + 13) / 2; from the expected points, 10 plus a's spread 1.
  EXPECT_DOUBLE_EQ(squared(0, 1), 11.0);
  EXPECT_EQ(squared(0, 0), 0.0);
}

MedoidClustering medoidsOf(const UncertainObjects& objects, uint32_t k, uint32_t threads,
                           uint64_t tableBytes,
                           ObjectDistanceKind kind = ObjectDistanceKind::expected) {
  ThreadTeam team(threads);
  const ObjectDistance distance(objects, kind);
  const DistanceRows rows(
      objects.size(), [&](uint32_t a, uint32_t b) { return distance(a, b); }, tableBytes, team);
  return findMedoids(rows, k, team, threads);
}

TEST(MedoidSearch, BuildThenSwapsByHand) {
  struct Case {
    std::vector<double> points;
    uint32_t k;
    std::vector<uint32_t> medoids;  // in build order, after the swaps
    double total;
    uint32_t swaps;
  };
  const Case cases[] = {
      // Two well-separated groups: one medoid in each, the middles.
      {{0, 1, 2, 10, 11, 12}, 2, {1, 4}, 4, 1},
      // The build's first medoid ties between 2 and 10 (both sum to 30) and takes the
      // lower object; the swap then moves it to the middle of its group.
      {{0, 1, 2, 10, 11, 12}, 1, {2}, 30, 0},
      // Objects 1 and 2 tie for the one medoid (sums 4); the lower one stays, as no swap
      // lowers the sum.
      {{0, 1, 2, 3}, 1, {1}, 4, 0},
      // Every object its own medoid.
      {{5, 7, 9}, 3, {1, 0, 2}, 0, 0},
  };
  for (const Case& c : cases) {
    const UncertainObjects objects = objectsOf(pointsOnALine(c.points));
    for (const uint64_t tableBytes : {uint64_t{0}, uint64_t{1} << 20}) {
      const MedoidClustering found = medoidsOf(objects, c.k, 2, tableBytes);
      EXPECT_EQ(found.medoids, c.medoids) << c.points.size() << " points, k " << c.k;
      EXPECT_DOUBLE_EQ(found.totalDistance, c.total);
      EXPECT_EQ(found.swaps, c.swaps);
      for (uint32_t i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(found.distanceToMedoid[i],
                  std::abs(c.points[i] - c.points[found.medoids[found.clusterOf[i]]]));
      }
    }
  }
}

TEST(MedoidSearch, SameResultForEveryThreadCountAndTable) {
  DatasetShape shape;
  shape.objects = 300;
  shape.maxSamples = 4;
  const UncertainObjects objects = objectsOf(generatedDataset(shape));
  for (const ObjectDistanceKind kind :
       {ObjectDistanceKind::expected, ObjectDistanceKind::expectedSquared}) {
    const MedoidClustering first = medoidsOf(objects, 5, 1, 0, kind);
    EXPECT_GT(first.swaps, 0u);  // the swaps are exercised, not just the build
    for (const uint32_t threads : {2u, 7u}) {
      for (const uint64_t tableBytes : {uint64_t{0}, uint64_t{1} << 24}) {
        const MedoidClustering again = medoidsOf(objects, 5, threads, tableBytes, kind);
        EXPECT_EQ(again.medoids, first.medoids);
        EXPECT_EQ(again.clusterOf, first.clusterOf);
        EXPECT_EQ(again.totalDistance, first.totalDistance);
      }
    }
  }
}

}  // namespace
