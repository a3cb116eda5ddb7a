/*
 * Tests LabelMap, which numbers clusters by the rank of their centroids, so that files listing the
 * same clusters in different orders get the same labels. labelsOf feeds centroids through the map
 * and reads the labels back. These are checked against tables written by hand, and for random
 * input with many ties against ranksByCounting, a slow direct count that shares only the
 * comparison with the map.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "LabelMap.h"

namespace {

// Adds the centroids in file order, ranks them once, and only then asks for labels, since a rank
// depends on all the centroids. The dimension is taken from the first centroid and the map gets
// bare pointers, so all centroids of a case must have the same length.
std::vector<uint32_t> labelsOf(const std::vector<std::vector<double>>& centroids) {
  LabelMap map(centroids.empty() ? 0 : static_cast<uint32_t>(centroids[0].size()), 0);
  for (const std::vector<double>& centroid : centroids) map.addCentroid(centroid.data());
  map.rankCentroids();
  std::vector<uint32_t> labels;
  for (uint32_t c = 0; c < map.getClusterCount(); ++c) labels.push_back(map.labelOf(c));
  return labels;
}

TEST(LabelMap, LabelsAreTheCentroidRanks) {
  struct Case {
    std::vector<std::vector<double>> centroids;
    std::vector<uint32_t> labels;
  };
  // Labels are indexed by position in the file: for centroids 8 and 1, cluster 0 has rank 1 and
  // cluster 1 rank 0. For 5, 5, 1, 5, 0 the ranks 0 and 1 go to the values 0 and 1, and the three
  // fives take 2, 3 and 4 in file order.
  const Case cases[] = {
      {{}, {}},
      {{{4}}, {0}},
      {{{1}, {8}}, {0, 1}},
      {{{8}, {1}}, {1, 0}},
      // K = 3 in all six orders of the centroids.
      {{{0}, {1}, {2}}, {0, 1, 2}},
      {{{0}, {2}, {1}}, {0, 2, 1}},
      {{{1}, {0}, {2}}, {1, 0, 2}},
      {{{1}, {2}, {0}}, {1, 2, 0}},
      {{{2}, {0}, {1}}, {2, 0, 1}},
      {{{2}, {1}, {0}}, {2, 1, 0}},
      // Equal centroids keep their file order, wherever they stand.
      {{{2}, {1}, {2}}, {1, 0, 2}},
      {{{3, 3}, {3, 3}}, {0, 1}},
      {{{5}, {5}, {1}, {5}, {0}}, {2, 3, 1, 4, 0}},
      // Ordered by the first coordinate alone when it differs, then by the next.
      {{{2, 0}, {1, 9}}, {1, 0}},
      {{{1, 5, 0}, {1, 3, 9}}, {1, 0}},
      {{{1, 3, 0}, {1, 3, 9}}, {0, 1}},
      {{{-0.0}, {0.0}}, {0, 1}},
      {{{0.0}, {-0.0}}, {0, 1}},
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

// The rank of every centroid counted directly: the centroids less than it, and the equal
// ones before it in the file.
std::vector<uint32_t> ranksByCounting(const std::vector<std::vector<double>>& centroids) {
  std::vector<uint32_t> ranks;
  for (size_t c = 0; c < centroids.size(); ++c) {
    uint32_t rank = 0;
    for (size_t other = 0; other < centroids.size(); ++other) {
      const int order = LabelMap::compareCentroids(centroids[other].data(), centroids[c].data(),
                                                   static_cast<uint32_t>(centroids[c].size()));
      // The centroid itself compares equal but is not before itself, so it is not counted.
      // Counting the equal ones before it gives tied centroids different ranks.
      if (order < 0 || (order == 0 && other < c)) ++rank;
    }
    ranks.push_back(rank);
  }
  return ranks;
}

TEST(LabelMap, ManyClustersWithTiesGetTheirRanks) {
  // A fixed seed repeats the same engine sequence in each run, so a failing trial can be run
  // again.
  std::mt19937 random(7);
  // Two coordinates from 0 to 3 allow 16 different centroids, so a trial with 17 or more must
  // contain ties.
  std::uniform_int_distribution<int> coordinate(0, 3);
  for (int trial = 0; trial < 200; ++trial) {
    // Sizes run from 1 to 40, each tried five times.
    std::vector<std::vector<double>> centroids(1 + trial % 40);
    for (std::vector<double>& centroid : centroids) {
      centroid = {double(coordinate(random)), double(coordinate(random))};
    }
    ASSERT_EQ(labelsOf(centroids), ranksByCounting(centroids)) << "trial " << trial;
  }
}

}  // namespace
