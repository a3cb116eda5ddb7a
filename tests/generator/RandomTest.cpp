/*
 * Pins the random number code to exact outputs, so that a change that alters a seed's stream fails
 * here. Raw engine words are checked first, then the unit and bounded draws made from them, then
 * the logarithm, and last the Gaussian deviates. Exact comparisons fix the streams, while
 * tolerances check the distributions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "PortableMath.h"
#include "RandomEngine.h"
#include "RandomSource.h"

namespace {

TEST(RandomEngine, FollowsTheReferenceStream) {
  // The published first outputs of xoshiro256** from the state {1, 2, 3, 4}.
  RandomEngine fromState = RandomEngine::fromState(1, 2, 3, 4);
  for (const uint64_t expected : std::vector<uint64_t>{11520, 0, 1509978240, 1215971899390074240,
                                                       1216172134540287360, 607988272756665600}) {
    EXPECT_EQ(fromState.next(), expected);
  }
  // Seeding through splitmix64: a seed fixes the stream, and another seed gives another.
  RandomEngine seeded(1);
  for (const uint64_t expected :
       {0xb3f2af6d0fc710c5u, 0x853b559647364ceau, 0x92f89756082a4514u, 0x642e1c7bc266a3a7u}) {
    EXPECT_EQ(seeded.next(), expected);
  }
  RandomEngine other(42);
  EXPECT_EQ(other.next(), 0x15780b2e0c2ec716u);
}

TEST(RandomEngine, UnitAndBoundedDrawsStayInRange) {
  RandomEngine engine(1);
  // The top 53 bits of the output, as many as a double's significand holds, scaled by 2^-53: the
  // largest, 2^53 - 1, still gives a value below 1.
  EXPECT_EQ(engine.nextUnit(), static_cast<double>(0xb3f2af6d0fc710c5u >> 11) * 0x1.0p-53);
  const uint64_t bounds[] = {1, 2, 3, 1000, (uint64_t{1} << 63) + 1, ~uint64_t{0}};
  for (const uint64_t bound : bounds) {
    for (int i = 0; i < 1000; ++i) {
      const double unit = engine.nextUnit();
      ASSERT_GE(unit, 0.0);
      ASSERT_LT(unit, 1.0);
      ASSERT_LT(engine.nextBelow(bound), bound);
    }
  }
  // Every residue of a small bound turns up about equally often.
  std::vector<int> counts(3);
  // With one draw in three expected per residue, a count has a standard deviation of about 82 (the
  // root of 30000 * 1/3 * 2/3), so 500 is some six deviations.
  for (int i = 0; i < 30000; ++i) ++counts[engine.nextBelow(3)];
  for (const int count : counts) EXPECT_NEAR(count, 10000, 500);
}

TEST(PortableLog, AgreesWithTheTrueLogarithmToTheLastBits) {
  std::vector<double> arguments = {1.0,
                                   0.5,
                                   2.0,
                                   std::nextafter(1.0, 0.0),
                                   std::nextafter(1.0, 2.0),
                                   0x1.6a09e667f3bcdp-1,
                                   0x1.6a09e667f3bccp-1,
                                   std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::max(),
                                   1e-300,
                                   0x1.0p-53};
  for (double x = 1e-12; x < 1; x *= 1.0137) arguments.push_back(x);
  for (double x = 0.9; x < 1.1; x += 0.0011) arguments.push_back(x);
  for (const double x : arguments) {
    const double expected = std::log(x);
    // The step from the expected value towards zero. At x = 1 the expected value is 0, so the step
    // is 0 too and the result must be exact.
    const double ulp = std::fabs(std::nextafter(expected, 0.0) - expected);
    EXPECT_LE(std::fabs(portableLog(x) - expected), 2 * ulp) << std::hexfloat << x;
  }
  EXPECT_EQ(portableLog(1.0), 0.0);
}

TEST(RandomSource, GaussianDeviatesAreFixedBySeedAndStandard) {
  RandomSource random(1);
  // The polar method's first three pairs for seed 1 (a pair's second deviate comes next).
  for (const double expected :
       {0x1.e267c87ac62ebp+0, 0x1.84abd879d0e18p-3, 0x1.4d55c9633557cp+0, -0x1.e8d0b0399ee9cp+0,
        0x1.c0d732ae4b3ddp-2, -0x1.95abea9281847p-1}) {
    EXPECT_EQ(random.gaussian(), expected);
  }
  double sum = 0, squares = 0;
  constexpr int draws = 200000;
  for (int i = 0; i < draws; ++i) {
    const double z = random.gaussian();
    sum += z;
    squares += z * z;
  }
  // For 200000 independent standard normal draws the mean has a standard error of about 0.0022 and
  // the mean square one of about 0.0032; the fixed seed makes the outcome repeatable.
  EXPECT_NEAR(sum / draws, 0.0, 0.01);
  EXPECT_NEAR(squares / draws, 1.0, 0.01);
}

}  // namespace
