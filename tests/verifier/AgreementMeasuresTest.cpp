#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "AgreementMeasures.h"
#include "BestMatching.h"
#include "ContingencyTable.h"

namespace {

ContingencyTable tableOf(const std::vector<std::vector<double>>& cells) {
  ContingencyTable table(static_cast<uint32_t>(cells.size()),
                         cells.empty() ? 0 : static_cast<uint32_t>(cells[0].size()));
  for (uint32_t r = 0; r < cells.size(); ++r) {
    for (uint32_t c = 0; c < cells[r].size(); ++c) table.add(r, c, cells[r][c]);
  }
  return table;
}

// The table of two clusterings given as one cluster number per object, each of weight 1.
ContingencyTable tableOfLabels(const std::vector<uint32_t>& real,
                               const std::vector<uint32_t>& compared) {
  ContingencyTable table(*std::max_element(real.begin(), real.end()) + 1,
                         *std::max_element(compared.begin(), compared.end()) + 1);
  for (size_t i = 0; i < real.size(); ++i) table.add(real[i], compared[i], 1);
  return table;
}

double bestWeight(const std::vector<std::vector<double>>& cells) {
  return BestMatching(tableOf(cells)).getWeight();
}

// Every one-to-one matching of the shorter side into the longer, tried in turn.
double bestWeightByTryingAll(const std::vector<std::vector<double>>& cells) {
  const size_t rows = cells.size();
  const size_t columns = cells[0].size();
  const size_t longer = std::max(rows, columns);
  std::vector<size_t> order(longer);
  std::iota(order.begin(), order.end(), size_t{0});
  double best = 0;
  do {
    double sum = 0;
    for (size_t i = 0; i < std::min(rows, columns); ++i) {
      sum += rows <= columns ? cells[i][order[i]] : cells[order[i]][i];
    }
    best = std::max(best, sum);
  } while (std::next_permutation(order.begin(), order.end()));
  return best;
}

TEST(ContingencyTable, SumsOfRowsColumnsAndAll) {
  ContingencyTable table(2, 3);
  table.add(0, 0, 1.5);
  table.add(0, 0, 0.5);
  table.add(1, 2, 4);
  table.add(0, 1, 1);
  EXPECT_EQ(table.at(0, 0), 2);
  EXPECT_EQ(table.rowSums(), (std::vector<double>{3, 4}));
  EXPECT_EQ(table.columnSums(), (std::vector<double>{2, 1, 4}));
  EXPECT_EQ(table.total(), 7);
  EXPECT_TRUE(ContingencyTable::fits(8192, 8192));
  EXPECT_FALSE(ContingencyTable::fits(8192, 8193));
  EXPECT_FALSE(ContingencyTable::fits(UINT32_MAX, UINT32_MAX));
}

TEST(BestMatching, BeatsRankAndGreedyMatching) {
  // Rank matching takes the diagonal (10 + 0 + 1) and greedy matching the largest cell
  // first (10, then 1); the best pairs row 0 with column 1 and row 1 with column 0.
  const std::vector<std::vector<double>> cells = {{10, 9, 0}, {9, 0, 0}, {0, 0, 1}};
  const BestMatching matching(tableOf(cells));
  EXPECT_EQ(matching.getWeight(), 19);
  EXPECT_EQ(matching.pairs(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 0}, {2, 2}}));
}

TEST(BestMatching, RectangularTablesAndClustersWithoutWeight) {
  struct Case {
    std::vector<std::vector<double>> cells;
    double weight;
  };
  const Case cases[] = {
      {{{0}}, 0},
      {{{3}}, 3},
      {{{1, 5, 2, 4}, {6, 5, 0, 0}}, 11},
      {{{1, 6}, {5, 5}, {2, 0}, {4, 0}}, 11},
      // A real cluster that holds no compared weight, and a compared one that holds none.
      {{{0, 0, 0}, {0, 2, 0}, {3, 1, 0}}, 5},
      {{{0.25, 0.5}, {0.5, 0.25}}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(bestWeight(c.cells), c.weight) << c.cells.size();
}

TEST(BestMatching, EqualsTryingEveryMatching) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> size(1, 6);
  std::uniform_int_distribution<int> weight(0, 9);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<std::vector<double>> cells(size(random), std::vector<double>(size(random)));
    for (std::vector<double>& row : cells) {
      // Half the tables with many empty cells, as sparse clusterings give.
      for (double& cell : row) cell = trial % 2 ? weight(random) : weight(random) / 7 * 0.5;
    }
    ASSERT_EQ(bestWeight(cells), bestWeightByTryingAll(cells)) << "trial " << trial;
  }
}

// Masses such as tenths are not exact in binary: reduced costs that should be 0 come out a
// rounding below it, which once let a search rewire a finished path into a cycle and never
// end (an experiment at K = 50 over 200 points).
TEST(BestMatching, EqualsTryingEveryMatchingWhenTheMassesRound) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> size(1, 7);
  std::uniform_int_distribution<int> weight(0, 6);
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<std::vector<double>> cells(size(random), std::vector<double>(size(random)));
    for (std::vector<double>& row : cells) {
      for (double& cell : row) cell = weight(random) < 3 ? 0 : weight(random) * 0.1;
    }
    ASSERT_NEAR(bestWeight(cells), bestWeightByTryingAll(cells), 1e-12) << "trial " << trial;
  }
}

TEST(AgreementMeasures, TextbookExample) {
  // Six objects, real clusters {0, 1, 2} {3, 4, 5}, compared {0, 1} {2, 3} {4, 5}: the
  // table has rows (2, 1, 0) and (0, 1, 2).
  // Adjusted Rand index: pairs within cells 1 + 1 = 2; within rows 3 + 3 = 6; within
  // columns 1 + 1 + 1 = 3; of all 15; expected 6 * 3 / 15 = 1.2, maximum (6 + 3) / 2 =
  // 4.5, so (2 - 1.2) / (4.5 - 1.2) = 8 / 33.
  // Mutual information: the two cells of 2 give 2 * (2/6) ln((2/6) / (1/2 * 1/3)) =
  // (2/3) ln 2, the cells of 1 give ln 1 = 0; the entropies are ln 2 and ln 3, so
  // NMI = (2/3) ln 2 / ((ln 2 + ln 3) / 2) = 4 ln 2 / (3 ln 6).
  const ContingencyTable table = tableOfLabels({0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 2, 2});
  EXPECT_DOUBLE_EQ(AgreementMeasures::adjustedRandIndex(table), 8.0 / 33);
  EXPECT_DOUBLE_EQ(AgreementMeasures::normalisedMutualInformationOf(table),
                   4 * std::log(2.0) / (3 * std::log(6.0)));
  // Best matching: 2 + 2 of 6.
  EXPECT_DOUBLE_EQ(AgreementMeasures::of(table, table).bestMatch, 4.0 / 6);
}

TEST(AgreementMeasures, WeightsCountAsFractionalObjects) {
  // Rows (1.5, 0.5) and (0, 2), weight 4. Pairs in cells: 1.5 * 0.5 / 2 + 0.5 * -0.5 / 2 +
  // 0 + 2 * 1 / 2 = 1.25; in rows 1 + 1 = 2; in columns 1.5 * 0.5 / 2 + 2.5 * 1.5 / 2 =
  // 2.25; of all 4 * 3 / 2 = 6. Expected 2 * 2.25 / 6 = 0.75, maximum 2.125: the index is
  // 0.5 / 1.375 = 4 / 11.
  const ContingencyTable table = tableOf({{1.5, 0.5}, {0, 2}});
  EXPECT_DOUBLE_EQ(AgreementMeasures::adjustedRandIndex(table), 4.0 / 11);
  // I = (1.5/4) ln(1.5*4 / (2*1.5)) + (0.5/4) ln(0.5*4 / (2*2.5)) + (2/4) ln(2*4 / (2*2.5)).
  const double information = 0.375 * std::log(2.0) + 0.125 * std::log(0.4) + 0.5 * std::log(1.6);
  const double rowEntropy = std::log(2.0);
  const double columnEntropy = -(0.375 * std::log(0.375) + 0.625 * std::log(0.625));
  EXPECT_DOUBLE_EQ(AgreementMeasures::normalisedMutualInformationOf(table),
                   information / ((rowEntropy + columnEntropy) / 2));
}

TEST(AgreementMeasures, IdenticalAndIndependentClusterings) {
  // The same clustering under other cluster numbers, weights of several sizes.
  const ContingencyTable identical = tableOf({{0, 0, 2.5}, {1, 0, 0}, {0, 4, 0}});
  const AgreementMeasures same = AgreementMeasures::of(identical, identical);
  EXPECT_DOUBLE_EQ(same.adjustedRand, 1);
  EXPECT_DOUBLE_EQ(same.normalisedMutualInformation, 1);
  // All of the compared weight matched.
  EXPECT_DOUBLE_EQ(same.bestMatch, 1);
  // Every real cluster spread over the compared ones in the same proportions.
  const ContingencyTable independent = tableOf({{200, 300}, {200, 300}});
  EXPECT_NEAR(AgreementMeasures::adjustedRandIndex(independent), 0, 0.002);
  EXPECT_EQ(AgreementMeasures::normalisedMutualInformationOf(independent), 0);
  const ContingencyTable independentThree = tableOf({{10, 20, 30}, {20, 40, 60}, {30, 60, 90}});
  EXPECT_NEAR(AgreementMeasures::adjustedRandIndex(independentThree), 0, 0.005);
  EXPECT_NEAR(AgreementMeasures::normalisedMutualInformationOf(independentThree), 0, 1e-12);
}

TEST(AgreementMeasures, ConventionalValuesWhereTheFormulasHaveNone) {
  struct Case {
    const char* what;
    std::vector<std::vector<double>> cells;
    double adjustedRand;
    double mutualInformation;
  };
  const Case cases[] = {
      {"one cluster on each side", {{3}}, 1, 1},
      {"one cluster with weight on each side", {{0, 0}, {0, 3}}, 1, 1},
      {"one real cluster, two compared", {{1, 2}}, 0, 0},
      {"two real clusters, one compared", {{1}, {2}}, 0, 0},
      {"no weight at all", {{0, 0}, {0, 0}}, 0, 0},
      {"an empty table", {}, 0, 0},
      {"every object alone, the same on both sides", {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, 1, 1},
      {"a total weight of 1, the same on both sides", {{0.5, 0}, {0, 0.5}}, 1, 1},
      {"a total weight of 1, independent", {{0.25, 0.25}, {0.25, 0.25}}, 0, 0},
  };
  for (const Case& c : cases) {
    const ContingencyTable table = tableOf(c.cells);
    EXPECT_EQ(AgreementMeasures::adjustedRandIndex(table), c.adjustedRand) << c.what;
    EXPECT_EQ(AgreementMeasures::normalisedMutualInformationOf(table), c.mutualInformation)
        << c.what;
  }
}

}  // namespace
