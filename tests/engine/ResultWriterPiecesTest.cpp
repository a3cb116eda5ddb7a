#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
