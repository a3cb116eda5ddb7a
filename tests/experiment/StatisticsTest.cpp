/*
 * Checks the summary of a sample, the Student quantile that scales its 95% interval, and the
 * paired comparison, whose differences get a summary of the same kind, against known values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Statistics.h"

namespace {

TEST(Statistics, StudentIntervalOfAHandComputedCase) {
  // 1..5: mean 3, squares 4 + 1 + 0 + 1 + 4 = 10, sd sqrt(10 / 4) = 1.58114; t(0.975, 4) =
  // 2.776445, so the half-width is 2.776445 * 1.58114 / sqrt(5) = 1.963243.
  const Summary summary = Summary::of({1, 2, 3, 4, 5});
  EXPECT_EQ(summary.count, 5u);
  EXPECT_DOUBLE_EQ(summary.mean, 3);
  ASSERT_TRUE(summary.hasSpread);
  EXPECT_NEAR(summary.standardDeviation, 1.5811388, 1e-7);
  EXPECT_NEAR(summary.low, 1.0367568, 1e-6);
  EXPECT_NEAR(summary.high, 4.9632432, 1e-6);
  // One value has a mean and no spread.
  const Summary one = Summary::of({0.25});
  EXPECT_FALSE(one.hasSpread);
  EXPECT_EQ(one.mean, 0.25);
  // With n - 1 = 0 degrees of freedom there is no interval, so the half-width must be a plain 0.
  EXPECT_EQ(one.halfWidth(), 0);
}

TEST(Statistics, StudentQuantileInTheTableAndBeyond) {
  const struct {
    uint32_t degrees;
    double quantile;
  } cases[] = {{1, 12.706205}, {4, 2.776445},  {29, 2.045230}, {30, 2.042272},
               {31, 2.039513}, {40, 2.021075}, {60, 2.000298}, {120, 1.979930}};
  for (const auto& c : cases) EXPECT_NEAR(studentT975(c.degrees), c.quantile, 2e-6) << c.degrees;
}

TEST(Statistics, PairedDifferencesWinsTiesAndLosses) {
  // Differences 0.1, 0, -0.2, 0.4: mean 0.075.
  const PairedComparison paired = PairedComparison::of({0.6, 0.5, 0.3, 0.9}, {0.5, 0.5, 0.5, 0.5});
  EXPECT_EQ(paired.wins, 2u);
  EXPECT_EQ(paired.ties, 1u);
  EXPECT_EQ(paired.losses, 1u);
  EXPECT_NEAR(paired.difference.mean, 0.075, 1e-15);
  // The squared deviations sum to 0.1875, so sd = sqrt(0.1875 / 3) = 0.25 and the half-width is
  // 3.182 * 0.25 / 2 = 0.398: the interval, about -0.323 to 0.473, spans 0.
  EXPECT_LT(paired.difference.low, 0);
  EXPECT_GT(paired.difference.high, 0);
}

}  // namespace
