#include <gtest/gtest.h>

#include "DensityClustering.h"
#include "GeneratedDataset.h"
#include "MethodsTestSupport.h"
#include "ThreadTeam.h"

namespace {

constexpr uint32_t noise = DensityClustering::noise;

DensityClustering densityOf(const UncertainObjects& objects, const DensitySettings& settings,
                            uint32_t threads) {
  ThreadTeam team(threads);
  return findDensityClusters(objects, settings, team, threads);
}

TEST(DensityClustering, AtLeastOfIndependentEvents) {
  struct Case {
    std::vector<double> probabilities;
    uint32_t least;
    double expected;
  };
  const Case cases[] = {
      {{}, 0, 1.0},
      {{0.5}, 2, 0.0},
      {{0.5, 0.5}, 1, 0.75},
      {{0.5, 0.5}, 2, 0.25},
      {{1.0, 0.5, 0.2}, 2, 1.0 - 0.5 * 0.8},
      {{0.1, 0.2, 0.3}, 3, 0.1 * 0.2 * 0.3},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(probabilityOfAtLeast(c.probabilities, c.least), c.expected)
        << c.probabilities.size() << " events, at least " << c.least;
  }
}

TEST(DensityClustering, CoreAndReachByProbabilityByHand) {
  // On a line, epsilon 1, minPts 3. A: 0 or 10 (even odds), B: 0.5, C: 1, D: 5 alone.
  // A is B's and C's neighbour with probability 0.5, B and C each other's for certain.
  // A has two neighbours with probability 0.25; B and C with 0.5.
  const UncertainObjects objects = objectsOf(
      "4 1\n"
      "0 2 1\n0 0 0.5\n1 10 0.5\n"
      "1 1 1\n2 0.5 1\n"
      "2 1 1\n3 1 1\n"
      "3 1 1\n4 5 1\n");
  struct Case {
    double threshold;
    std::vector<uint32_t> clusterOf;
    uint32_t cores;
  };
  const Case cases[] = {
      {0.25, {0, 0, 0, noise}, 3},
      // B and C are core; A, reached from B with probability 0.5, is a border object.
      {0.5, {0, 0, 0, noise}, 2},
      {0.6, {noise, noise, noise, noise}, 0},
  };
  for (const Case& c : cases) {
    const DensityClustering found = densityOf(objects, {1.0, 3, c.threshold}, 2);
    EXPECT_EQ(found.clusterOf, c.clusterOf) << "threshold " << c.threshold;
    EXPECT_EQ(found.coreCount, c.cores) << "threshold " << c.threshold;
    EXPECT_EQ(found.noiseCount, std::count(c.clusterOf.begin(), c.clusterOf.end(), noise));
  }
}

TEST(DensityClustering, BorderJoinsTheClusterStartedFirst) {
  // Two dense runs of points and one point (2) between them, within reach of a core object
  // of each (1 and 3) and not core itself (3 neighbours of the 4 wanted): it goes to the
  // cluster started first.
  const UncertainObjects objects = objectsOf(pointsOnALine({0, 0.25, 0.5, 1, 2, 3, 3.5, 3.75, 4}));
  const DensityClustering found = densityOf(objects, {1.0, 4, 1.0}, 1);
  EXPECT_EQ(found.clusterOf, (std::vector<uint32_t>{0, 0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(found.clusterCount, 2u);
  EXPECT_EQ(found.coreCount, 8u);
}

// Every pair's probability in full, in dataset order, as the definition reads; clusters
// grown alike. The search's bounds and early stops must give these clusters exactly.
std::vector<uint32_t> clustersPairByPair(const UncertainObjects& objects,
                                         const DensitySettings& settings) {
  const uint32_t n = objects.size();
  std::vector<std::vector<double>> p(n, std::vector<double>(n, 0.0));
  for (uint32_t a = 0; a < n; ++a) {
    for (uint32_t b = a + 1; b < n; ++b) {
      double total = 0.0;
      for (uint32_t s = 0; s < objects.samplesOf(a); ++s) {
        const float* x = objects.sample(objects.firstSampleOf(a) + s);
        double inner = 0.0;
        for (uint32_t t = 0; t < objects.samplesOf(b); ++t) {
          const float* y = objects.sample(objects.firstSampleOf(b) + t);
          double squared = 0.0;
          for (uint32_t l = 0; l < objects.getDimension(); ++l) {
            const double d = static_cast<double>(x[l]) - static_cast<double>(y[l]);
            squared = squared + d * d;
          }
          if (squared <= settings.epsilon * settings.epsilon) {
            inner = inner + objects.weight(objects.firstSampleOf(b) + t);
          }
        }
        total = total + objects.weight(objects.firstSampleOf(a) + s) * inner;
      }
      p[a][b] = p[b][a] = total;
    }
  }
  std::vector<uint8_t> core(n, 0);
  for (uint32_t a = 0; a < n; ++a) {
    std::vector<double> positive;
    for (uint32_t b = 0; b < n; ++b) {
      if (b != a && p[a][b] > 0.0) positive.push_back(p[a][b]);
    }
    core[a] = probabilityOfAtLeast(positive, settings.minPoints - 1) >= settings.threshold;
  }
  std::vector<uint32_t> clusterOf(n, noise);
  uint32_t clusters = 0;
  for (uint32_t start = 0; start < n; ++start) {
    if (!core[start] || clusterOf[start] != noise) continue;
    clusterOf[start] = clusters;
    std::vector<uint32_t> pending{start};
    while (!pending.empty()) {
      const uint32_t a = pending.back();
      pending.pop_back();
      for (uint32_t b = 0; b < n; ++b) {
        if (b == a || clusterOf[b] != noise || !(p[a][b] >= settings.threshold)) continue;
        clusterOf[b] = clusters;
        if (core[b]) pending.push_back(b);
      }
    }
    ++clusters;
  }
  return clusterOf;
}

TEST(DensityClustering, SameClustersAsEveryPairInFull) {
  // Settings where objects are core early on (few neighbours wanted, a low threshold), late
  // or never (many wanted, certainty wanted), on objects of unequal sample weights.
  DatasetShape shape;
  shape.objects = 300;
  shape.maxSamples = 7;
  const UncertainObjects objects = objectsOf(generatedDataset(shape));
  const DensitySettings table[] = {{1.2, 5, 0.3}, {0.6, 2, 0.05}, {2.0, 20, 0.5},
                                   {0.8, 1, 0.9}, {1.5, 8, 1.0},  {3.0, 40, 0.99}};
  for (const DensitySettings& settings : table) {
    const std::vector<uint32_t> expected = clustersPairByPair(objects, settings);
    EXPECT_EQ(densityOf(objects, settings, 3).clusterOf, expected)
        << "eps " << settings.epsilon << ", minPts " << settings.minPoints << ", threshold "
        << settings.threshold;
  }
}

TEST(DensityClustering, SameResultForEveryThreadCount) {
  DatasetShape shape;
  shape.objects = 400;
  shape.maxSamples = 5;
  const UncertainObjects objects = objectsOf(generatedDataset(shape));
  const DensitySettings settings{1.2, 5, 0.3};
  const DensityClustering first = densityOf(objects, settings, 1);
  EXPECT_GT(first.clusterCount, 1u);
  EXPECT_GT(first.noiseCount, 0u);
  for (const uint32_t threads : {3u, 8u}) {
    const DensityClustering again = densityOf(objects, settings, threads);
    EXPECT_EQ(again.clusterOf, first.clusterOf);
    EXPECT_EQ(again.pairsCompared, first.pairsCompared);
  }
}

}  // namespace
