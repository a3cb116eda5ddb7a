#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <vector>

#include "CentroidBlock.h"
#include "Distance.h"

namespace {

UTuple point(std::initializer_list<float> coordinates, double probability = 1.0) {
  UTuple tuple(static_cast<uint32_t>(coordinates.size()), 0);
  uint32_t i = 0;
  for (const float c : coordinates) tuple.setCoordinate(i++, c);
  tuple.setProbability(probability);
  return tuple;
}

UObject object(std::initializer_list<UTuple> samples) {
  const uint32_t count = static_cast<uint32_t>(samples.size());
  UObject o(count == 0 ? 0 : samples.begin()->getDimension(), count, 0, 1.0);
  uint32_t i = 0;
  for (const UTuple& s : samples) o.setSample(i++, s);
  return o;
}

TEST(Distance, PointMeasures) {
  EXPECT_EQ(powerDistance(point({1, 2}), point({4, 6}), 2), 25.0);
  EXPECT_EQ(minkowskiDistance(point({1, 2}), point({4, 6}), 2), 5.0);
  EXPECT_EQ(powerDistance(point({1, 2}), point({4, 6}), 1), 7.0);
  EXPECT_EQ(minkowskiDistance(point({1, 2}), point({4, 6}), 1), 7.0);
  EXPECT_EQ(powerDistance(UTuple(), UTuple(), 2), 0.0);
  EXPECT_EQ(minkowskiDistance(UTuple(), UTuple(), 2), 0.0);
  // Unequal dimensions are marked, and the root of the mark is not a number.
  EXPECT_EQ(powerDistance(point({1, 2}), point({1, 2, 3}), 2), -1.0);
  EXPECT_TRUE(std::isnan(minkowskiDistance(point({1, 2}), point({1, 2, 3}), 2)));
}

TEST(Distance, TheDifferenceIsRoundedToSinglePrecisionFirst) {
  // 1e8 - 1 is 1e8 in single precision (the spacing there is 8): the square is 1e16,
  // where a difference formed in double would give 9999999800000001.
  EXPECT_EQ(powerDistance(point({1e8f}), point({1.0f}), 2), 1e16);
  // Coordinates equal as floats contribute exactly nothing.
  EXPECT_EQ(powerDistance(point({0.1f, 3.0f}), point({0.1f, 4.0f}), 2), 1.0);
}

TEST(Distance, TheSquareIsTheIntegerPower) {
  const float values[] = {0.1f, 1.7f, 3.3e-7f, 12345.678f, 1e19f};
  for (const float a : values) {
    for (const float b : values) {
      const float m = std::fabs(a - b);
      EXPECT_EQ(powerDistance(point({a}), point({b}), 2), integerPower(m, 2)) << a << " " << b;
    }
  }
  EXPECT_EQ(integerPower(3.0, 0), 1.0);
  EXPECT_EQ(integerPower(3.0, 5), 243.0);
  EXPECT_EQ(integerPower(2.0, -3), 0.125);
}

TEST(Distance, ExpectedMeasures) {
  const UTuple origin = point({0, 0});
  const UObject halves = object({point({0, 0}, 0.5), point({2, 0}, 0.5)});
  EXPECT_EQ(expectedPowerDistance(halves, origin, 2), 2.0);
  EXPECT_EQ(expectedMinkowskiDistance(halves, origin, 2), 1.0);
  // Probabilities are used as stored, not normalised.
  const UObject ones = object({point({0, 0}, 1.0), point({2, 0}, 1.0)});
  EXPECT_EQ(expectedPowerDistance(ones, origin, 2), 4.0);
  EXPECT_EQ(expectedMinkowskiDistance(ones, origin, 2), 2.0);
  // The root is taken per sample: (0,0) and (10,0) against (5,3) give sqrt(34) twice.
  const UObject apart = object({point({0, 0}, 0.5), point({10, 0}, 0.5)});
  EXPECT_DOUBLE_EQ(expectedMinkowskiDistance(apart, point({5, 3}), 2), std::sqrt(34.0));
  EXPECT_EQ(expectedPowerDistance(apart, point({5, 3}), 2), 34.0);
  const UObject empty;
  EXPECT_EQ(expectedPowerDistance(empty, origin, 2), 0.0);
  EXPECT_EQ(expectedMinkowskiDistance(empty, origin, 2), 0.0);
}

// Every way of computing one point's distances to all centroids gives powerDistance's
// value bit for bit, for any number of clusters (full and partial groups of four), also
// when the block was built for other centroids.
TEST(Distance, AllCentroidsAtOnceEqualThePointMeasure) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(-1e3f, 1e3f);
  for (uint32_t dimension = 1; dimension <= 6; ++dimension) {
    for (uint32_t k = 1; k <= 9; ++k) {
      std::vector<UCluster> clusters(k);
      for (UCluster& cluster : clusters) {
        UTuple centroid(dimension, 0);
        for (uint32_t i = 0; i < dimension; ++i) centroid.setCoordinate(i, coordinate(random));
        cluster.setCentroid(centroid);
      }
      UTuple x(dimension, 0);
      for (uint32_t i = 0; i < dimension; ++i) x.setCoordinate(i, coordinate(random));
      CentroidBlock stale;
      std::vector<UCluster> others(k + 1, clusters[0]);
      stale.rebuild(others);
      CentroidBlock block;
      block.rebuild(clusters);
      std::vector<double> direct(k), blocked(k), fallback(k);
      squaredDistancesToCentroids(coordinatesOf(x), clusters, direct.data());
      block.squaredDistances(coordinatesOf(x), clusters, blocked.data());
      stale.squaredDistances(coordinatesOf(x), clusters, fallback.data());
      for (uint32_t j = 0; j < k; ++j) {
        const double expected = powerDistance(x, clusters[j].getCentroid(), 2);
        ASSERT_EQ(direct[j], expected) << dimension << " " << k << " " << j;
        ASSERT_EQ(blocked[j], expected) << dimension << " " << k << " " << j;
        ASSERT_EQ(fallback[j], expected) << dimension << " " << k << " " << j;
      }
    }
  }
}

TEST(Distance, IndexOfSmallestIsTheFirstStrictMinimum) {
  const double nan = std::nan("");
  struct Case {
    std::vector<double> values;
    uint32_t index;
  };
  const Case cases[] = {
      {{3}, 0},         {{2, 1, 1, 5}, 1},     {{0.0, -0.0}, 0},     {{5, 4, 3, 2, 1, 0.5}, 5},
      {{nan, 1, 0}, 0}, {{2, nan, 1, nan}, 2}, {{1, 1, 1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(indexOfSmallest(c.values.data(), static_cast<uint32_t>(c.values.size())), c.index);
  }
}

}  // namespace
