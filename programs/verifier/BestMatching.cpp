#include "BestMatching.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Rows and columns joined by a cell with weight; rows are 0..rows-1, columns follow.
class Components {
 public:
  explicit Components(size_t count) : parent(count) {
    for (size_t i = 0; i < count; ++i) parent[i] = i;
  }
  size_t rootOf(size_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  }
  void join(size_t a, size_t b) {
    a = rootOf(a);
    b = rootOf(b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }

 private:
  std::vector<size_t> parent;
};

// One connected part of the table: its rows and columns with weight, its cells as a dense
// block, and the shorter side as the side that is matched in full.
class MatchingProblem {
 public:
  MatchingProblem(std::vector<uint32_t> rows, std::vector<uint32_t> columns,
                  const std::vector<ContingencyTable::Cell>& cells)
      : transposed(rows.size() > columns.size()) {
    std::vector<size_t> rowIndex, columnIndex;
    weights.assign(rows.size() * columns.size(), 0.0);
    const auto indexIn = [](const std::vector<uint32_t>& side, uint32_t value) {
      return static_cast<size_t>(std::lower_bound(side.begin(), side.end(), value) - side.begin());
    };
    for (const ContingencyTable::Cell& cell : cells) {
      const size_t r = indexIn(rows, cell.row);
      const size_t c = indexIn(columns, cell.column);
      weights[transposed ? c * rows.size() + r : r * columns.size() + c] = cell.weight;
    }
    if (transposed) std::swap(rows, columns);
    shortSide = std::move(rows);
    longSide = std::move(columns);
  }

  size_t shortCount() const { return shortSide.size(); }
  size_t longCount() const { return longSide.size(); }
  // The cost of pairing short entry i with long entry j: minimising it maximises weight.
  double cost(size_t i, size_t j) const { return -weights[i * longSide.size() + j]; }
  std::pair<uint32_t, uint32_t> cell(size_t i, size_t j) const {
    return transposed ? std::pair{longSide[j], shortSide[i]} : std::pair{shortSide[i], longSide[j]};
  }

 private:
  bool transposed;
  std::vector<uint32_t> shortSide;
  std::vector<uint32_t> longSide;
  std::vector<double> weights;  // shortSide x longSide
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

// Clusters that share no weight, directly or through others, never compete for a partner,
// so each connected part is matched on its own, in time by its own size.
BestMatching::BestMatching(const ContingencyTable& table) {
  const uint32_t rows = table.getRowCount();
  std::vector<ContingencyTable::Cell> cells = table.cells();
  std::erase_if(cells, [](const ContingencyTable::Cell& cell) { return !(cell.weight > 0); });
  Components components(size_t{rows} + table.getColumnCount());
  for (const ContingencyTable::Cell& cell : cells) {
    components.join(cell.row, size_t{rows} + cell.column);
  }
  // The parts by their root, each with its cells in row-major order.
  std::vector<size_t> partOfRoot(size_t{rows} + table.getColumnCount(), SIZE_MAX);
  std::vector<std::vector<ContingencyTable::Cell>> parts;
  for (const ContingencyTable::Cell& cell : cells) {
    const size_t root = components.rootOf(cell.row);
    if (partOfRoot[root] == SIZE_MAX) {
      partOfRoot[root] = parts.size();
      parts.emplace_back();
    }
    parts[partOfRoot[root]].push_back(cell);
  }
  for (const std::vector<ContingencyTable::Cell>& part : parts) {
    std::vector<uint32_t> partRows, partColumns;
    for (const ContingencyTable::Cell& cell : part) {
      partRows.push_back(cell.row);
      partColumns.push_back(cell.column);
    }
    for (std::vector<uint32_t>* side : {&partRows, &partColumns}) {
      std::sort(side->begin(), side->end());
      side->erase(std::unique(side->begin(), side->end()), side->end());
    }
    const MatchingProblem problem(std::move(partRows), std::move(partColumns), part);
    const std::vector<size_t> owner = shortEntryOfLongEntry(problem);
    for (size_t j = 1; j < owner.size(); ++j) {
      if (owner[j] != 0) matched.push_back(problem.cell(owner[j] - 1, j - 1));
    }
  }
  std::sort(matched.begin(), matched.end());
  for (const auto& [row, column] : matched) matchedWeight += table.at(row, column);
}

BestMatching::~BestMatching() = default;
