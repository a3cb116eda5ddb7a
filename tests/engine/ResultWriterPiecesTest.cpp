#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "MemberCursor.h"
#include "ResultLine.h"
#include "UCluster.h"

namespace {

std::string streamed(double value) {
  std::ostringstream out;
  out << value << '\n';
  return out.str();
}

std::string lined(double value) {
  std::ostringstream out;
  ResultLine line;
  line.number(value).writeTo(out);
  return out.str();
}

TEST(ResultLine, NumbersAsTheStreamWritesThem) {
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[] = {0.0,      -0.0,     1.0,     2.5,         1.0 / 3,    2500000.0,
                          999999.5, 123456.0, 1234567, 0.0001,      0.00001234, -1e-300,
                          1e300,    5e-324,   0.1f,    7.0f,        38.0f / 6,  3.4028235e38,
                          1e-45f,   inf,      -inf,    std::nan("")};
  for (double value : cases) EXPECT_EQ(lined(value), streamed(value)) << value;
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  for (int i = 0; i < 20000; ++i) {
    const double value = mantissa(random) * std::pow(10.0, exponent(random));
    ASSERT_EQ(lined(value), streamed(value)) << value;
    const double asFloat = static_cast<float>(value);
    ASSERT_EQ(lined(asFloat), streamed(asFloat)) << asFloat;
  }
  std::ostringstream out;
  ResultLine line;
  line.text('C').number(uint64_t{12}).text('\t').number(uint64_t{4294967295}).writeTo(out);
  line.number(uint64_t{0}).writeTo(out);
  EXPECT_EQ(out.str(), "C12\t4294967295\n0\n");
}

std::string exactlyConverted(double value) {
  char digits[64];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6).ptr;
  return std::string(digits, end) + '\n';
}

// Most numbers take a shortcut to their six digits; it must agree with the exact conversion
// everywhere, above all next to the roundings it has to decide: halfway between two
// six-digit numbers and at the powers of ten where the exponent changes.
TEST(ResultLine, SixDigitsExactlyAtEveryRounding) {
  std::vector<double> values;
  for (int k = -30; k <= 30; ++k) {
    for (const double mantissa : {1.0, 9.999995, 9.99999, 1.000005, 1.234565, 5.0}) {
      const double center = mantissa * std::pow(10.0, k);
      double below = center, above = center;
      for (int step = 0; step < 3; ++step) {
        values.push_back(below);
        values.push_back(above);
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, INFINITY);
      }
    }
  }
  std::mt19937_64 random(11);
  std::uniform_int_distribution<uint32_t> sixDigits(100000, 999999);
  std::uniform_int_distribution<int> exponent(-25, 25);
  for (int i = 0; i < 100000; ++i) {
    // n + 1/2 at a random scale: a tie where the scale is exact, else within an ulp of one.
    const double halfway = (sixDigits(random) + 0.5) * std::pow(10.0, exponent(random));
    values.push_back(halfway);
    values.push_back(std::nextafter(halfway, 0.0));
    values.push_back(std::nextafter(halfway, INFINITY));
    uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
    const uint32_t floatBits = static_cast<uint32_t>(random());
    float anyFloat;
    std::memcpy(&anyFloat, &floatBits, sizeof anyFloat);
    values.push_back(anyFloat);
  }
  for (const double value : values) {
    if (!std::isfinite(value)) continue;
    ASSERT_EQ(lined(value), exactlyConverted(value)) << value;
    ASSERT_EQ(lined(-value), exactlyConverted(-value)) << -value;
  }
}

// The cursor answers what a search of every member list answers.
TEST(MemberCursor, AgreesWithASearchOfEveryList) {
  std::mt19937 random(3);
  for (int round = 0; round < 50; ++round) {
    std::vector<UCluster> clusters(1 + random() % 6);
    for (uint32_t id = 0; id < 300; ++id) {
      // Most ids in one cluster, a few in none, some (in later rounds) in two.
      const uint32_t roll = random() % 10;
      if (roll == 0) continue;
      clusters[random() % clusters.size()].addMember(id);
      if (round > 25 && roll == 1) clusters[random() % clusters.size()].addMember(id);
    }
    const auto searched = [&](uint32_t id) {
      for (uint32_t j = 0; j < clusters.size(); ++j) {
        if (clusters[j].contains(id)) return j;
      }
      return static_cast<uint32_t>(clusters.size());
    };
    MemberCursor ascending(clusters);
    for (uint32_t id = 0; id < 320; id += 1 + random() % 2) {
      ASSERT_EQ(ascending.clusterOf(id), searched(id)) << id;
    }
    MemberCursor anyOrder(clusters);
    for (int i = 0; i < 100; ++i) {
      const uint32_t id = random() % 320;
      ASSERT_EQ(anyOrder.clusterOf(id), searched(id)) << id;
    }
  }
}

}  // namespace
