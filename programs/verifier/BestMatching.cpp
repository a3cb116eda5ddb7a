#include "BestMatching.h"

#include <algorithm>
#include <limits>

namespace {

std::vector<uint32_t> rowsWithWeight(const ContingencyTable& table) {
  std::vector<uint32_t> rows;
  const std::vector<double> sums = table.rowSums();
  for (uint32_t r = 0; r < table.getRowCount(); ++r) {
    if (sums[r] > 0) rows.push_back(r);
  }
  return rows;
}

std::vector<uint32_t> columnsWithWeight(const ContingencyTable& table) {
  std::vector<uint32_t> columns;
  const std::vector<double> sums = table.columnSums();
  for (uint32_t c = 0; c < table.getColumnCount(); ++c) {
    if (sums[c] > 0) columns.push_back(c);
  }
  return columns;
}

// The table seen through the rows and columns that hold weight, with the shorter side as
// the side that is matched in full.
class MatchingProblem {
 public:
  MatchingProblem(const ContingencyTable& table, std::vector<uint32_t> rows,
                  std::vector<uint32_t> columns)
      : table(table), transposed(rows.size() > columns.size()) {
    if (transposed) std::swap(rows, columns);
    shortSide = std::move(rows);
    longSide = std::move(columns);
  }

  size_t shortCount() const { return shortSide.size(); }
  size_t longCount() const { return longSide.size(); }
  // The cost of pairing short entry i with long entry j: minimising it maximises weight.
  double cost(size_t i, size_t j) const { return -weight(i, j); }
  std::pair<uint32_t, uint32_t> cell(size_t i, size_t j) const {
    return transposed ? std::pair{longSide[j], shortSide[i]} : std::pair{shortSide[i], longSide[j]};
  }

 private:
  double weight(size_t i, size_t j) const {
    const auto [row, column] = cell(i, j);
    return table.at(row, column);
  }

  const ContingencyTable& table;
  bool transposed;
  std::vector<uint32_t> shortSide;
  std::vector<uint32_t> longSide;
};

// Potentials u (short side) and v (long side) keep every reduced cost at least 0; each
// short entry in turn is added by the shortest augmenting path in reduced costs. Index 0
// of the long side is the virtual start of a path; entries are numbered from 1.
std::vector<size_t> shortEntryOfLongEntry(const MatchingProblem& problem) {
  const size_t n = problem.shortCount();
  const size_t m = problem.longCount();
  constexpr double infinity = std::numeric_limits<double>::infinity();
  std::vector<double> u(n + 1, 0.0);
  std::vector<double> v(m + 1, 0.0);
  std::vector<size_t> owner(m + 1, 0);  // short entry matched to long entry j, 0 for none
  std::vector<size_t> way(m + 1, 0);
  std::vector<double> slack(m + 1);
  std::vector<char> used(m + 1);
  for (size_t i = 1; i <= n; ++i) {
    owner[0] = i;
    size_t j0 = 0;
    std::fill(slack.begin(), slack.end(), infinity);
    std::fill(used.begin(), used.end(), 0);
    do {
      used[j0] = 1;
      const size_t i0 = owner[j0];
      double delta = infinity;
      size_t j1 = 0;
      for (size_t j = 1; j <= m; ++j) {
        if (used[j]) continue;
        const double reduced = problem.cost(i0 - 1, j - 1) - u[i0] - v[j];
        if (reduced < slack[j]) {
          slack[j] = reduced;
          way[j] = j0;
        }
        if (slack[j] < delta) {
          delta = slack[j];
          j1 = j;
        }
      }
      for (size_t j = 0; j <= m; ++j) {
        if (used[j]) {
          u[owner[j]] += delta;
          v[j] -= delta;
        } else {
          slack[j] -= delta;
        }
      }
      j0 = j1;
    } while (owner[j0] != 0);
    do {
      const size_t j1 = way[j0];
      owner[j0] = owner[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  return owner;
}

}  // namespace

BestMatching::BestMatching(const ContingencyTable& table) {
  const MatchingProblem problem(table, rowsWithWeight(table), columnsWithWeight(table));
  const std::vector<size_t> owner = shortEntryOfLongEntry(problem);
  for (size_t j = 1; j < owner.size(); ++j) {
    if (owner[j] != 0) matched.push_back(problem.cell(owner[j] - 1, j - 1));
  }
  std::sort(matched.begin(), matched.end());
  for (const auto& [row, column] : matched) matchedWeight += table.at(row, column);
}

BestMatching::~BestMatching() = default;
