#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "LabelMap.h"

namespace {

std::vector<uint32_t> labelsOf(const std::vector<std::vector<double>>& centroids) {
  LabelMap map(centroids.empty() ? 0 : static_cast<uint32_t>(centroids[0].size()), 0);
  for (const std::vector<double>& centroid : centroids) map.addCentroid(centroid.data());
  map.dropCentroids();
  std::vector<uint32_t> labels;
  for (uint32_t c = 0; c < map.size(); ++c) labels.push_back(map.labelOf(c));
  return labels;
}

TEST(LabelMap, ExchangeRuleOverCentroidRanks) {
  struct Case {
    std::vector<std::vector<double>> centroids;
    std::vector<uint32_t> labels;
  };
  const Case cases[] = {
      {{}, {}},
      {{{4}}, {0}},
      {{{1}, {8}}, {0, 1}},
      {{{8}, {1}}, {1, 0}},
      // K = 3 with centroids at their ranks: from ranks (1, 2, 0) on, the labels are not
      // the ranks.
      {{{0}, {1}, {2}}, {0, 1, 2}},
      {{{0}, {2}, {1}}, {0, 2, 1}},
      {{{1}, {0}, {2}}, {1, 0, 2}},
      {{{1}, {2}, {0}}, {2, 1, 0}},
      {{{2}, {0}, {1}}, {1, 2, 0}},
      {{{2}, {1}, {0}}, {2, 0, 1}},
      // Equal centroids keep their file order: the third goes after the first.
      {{{2}, {1}, {2}}, {1, 0, 2}},
      {{{3, 3}, {3, 3}}, {0, 1}},
      // Ordered by the first coordinate alone when it differs, then by the next.
      {{{2, 0}, {1, 9}}, {1, 0}},
      {{{1, 5, 0}, {1, 3, 9}}, {1, 0}},
      {{{1, 3, 0}, {1, 3, 9}}, {0, 1}},
      {{{-0.0}, {0.0}}, {0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(labelsOf(c.centroids), c.labels)
        << "K = " << c.centroids.size() << ", first centroid "
        << (c.centroids.empty() ? 0.0 : c.centroids[0][0]);
  }
}

TEST(LabelMap, CompareCentroidsIsLexicographic) {
  struct Case {
    std::vector<double> a, b;
    int expected;
  };
  const Case cases[] = {
      {{1, 9}, {2, 0}, -1}, {{2, 0}, {1, 9}, +1}, {{1, 2}, {1, 3}, -1},
      {{1, 3}, {1, 2}, +1}, {{1, 2}, {1, 2}, 0},  {{-0.0}, {0.0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LabelMap::compareCentroids(c.a.data(), c.b.data(), static_cast<uint32_t>(c.a.size())),
              c.expected)
        << c.a[0] << " against " << c.b[0];
  }
}

// The labels as the rule states them: walk down from the end of the ascending list while
// the centroid before is strictly greater, insert there, exchange.
std::vector<uint32_t> labelsByWalkingDown(const std::vector<std::vector<double>>& centroids) {
  std::vector<uint32_t> labels;
  std::vector<std::vector<double>> ascending;
  for (uint32_t index = 0; index < centroids.size(); ++index) {
    labels.push_back(index);
    uint32_t j = index;
    const uint32_t length = static_cast<uint32_t>(centroids[index].size());
    while (j > 0 && LabelMap::compareCentroids(ascending[j - 1].data(), centroids[index].data(),
                                               length) == 1) {
      --j;
    }
    ascending.insert(ascending.begin() + j, centroids[index]);
    labels[index] = labels[j];
    labels[j] = index;
  }
  return labels;
}

TEST(LabelMap, ManyClustersWithTiesFollowTheRule) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(0, 3);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<std::vector<double>> centroids(1 + trial % 40);
    for (std::vector<double>& centroid : centroids) {
      centroid = {double(coordinate(random)), double(coordinate(random))};
    }
    ASSERT_EQ(labelsOf(centroids), labelsByWalkingDown(centroids)) << "trial " << trial;
  }
}

}  // namespace
