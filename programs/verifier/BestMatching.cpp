#include "BestMatching.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>

namespace {

constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The cells with weight as lists per row (compressed rows, the rows in ascending order).
struct SparseRows {
  std::vector<uint32_t> rows;     // the rows with weight
  std::vector<size_t> start;      // the cells of rows[r] are start[r] .. start[r + 1]
  std::vector<uint32_t> columns;  // of each cell
  std::vector<double> costs;      // of each cell: minus its weight
  uint32_t columnCount = 0;       // the table's
};

SparseRows sparseRowsOf(const ContingencyTable& table) {
  SparseRows sparse;
  sparse.columnCount = table.getColumnCount();
  for (const ContingencyTable::Cell& cell : table.cells()) {
    if (!(cell.weight > 0)) continue;
    if (sparse.rows.empty() || sparse.rows.back() != cell.row) {
      sparse.rows.push_back(cell.row);
      sparse.start.push_back(sparse.columns.size());
    }
    sparse.columns.push_back(cell.column);
    sparse.costs.push_back(-cell.weight);
  }
  sparse.start.push_back(sparse.columns.size());
  return sparse;
}

// Successive shortest augmenting paths in reduced costs (the Hungarian method with a heap,
// over the cells with weight only). Every row r also has a column of its own, numbered
// columnCount + r, of cost 0: the row left unmatched. The potentials u (rows) and v
// (columns) keep every reduced cost cost - u - v at least 0 and those of matched pairs at
// 0; each row in turn is added by the shortest path to a free column, which is cut short
// as soon as that column is reached, so that a row whose best cluster is free costs one
// look at its own cells.
class SparseAssignment {
 public:
  explicit SparseAssignment(const SparseRows& sparse)
      : sparse(sparse),
        rowCount(static_cast<uint32_t>(sparse.rows.size())),
        columnTotal(sparse.columnCount + rowCount),
        u(rowCount, 0.0),
        v(columnTotal, 0.0),
        owner(columnTotal, none),
        matchOfRow(rowCount, none),
        distance(columnTotal, infinity),
        previousRow(columnTotal, none),
        done(columnTotal, false),
        rowDistance(rowCount, 0.0) {
    // Every reduced cost starts at least 0: a row's potential is its smallest cost.
    for (uint32_t r = 0; r < rowCount; ++r) {
      for (size_t c = sparse.start[r]; c < sparse.start[r + 1]; ++c) {
        u[r] = std::min(u[r], sparse.costs[c]);
      }
    }
    for (uint32_t r = 0; r < rowCount; ++r) addRow(r);
  }

  // The real column matched to row index r, or none.
  uint32_t columnOf(uint32_t r) const {
    const uint32_t column = matchOfRow[r];
    return column < sparse.columnCount ? column : none;
  }

 private:
  using Entry = std::pair<double, uint32_t>;  // distance, column
  using Heap = std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>>;

  void relax(uint32_t row, double from, Heap& heap) {
    const auto reach = [&](uint32_t column, double cost) {
      // A finished column keeps its path: in exact arithmetic nothing reaches it sooner,
      // and a rounding that seemed to would rewire a path already taken into a cycle.
      if (done[column]) return;
      const double d = from + cost - u[row] - v[column];
      if (d < distance[column]) {
        if (distance[column] == infinity) touched.push_back(column);
        distance[column] = d;
        previousRow[column] = row;
        heap.push({d, column});
      }
    };
    for (size_t c = sparse.start[row]; c < sparse.start[row + 1]; ++c) {
      reach(sparse.columns[c], sparse.costs[c]);
    }
    reach(sparse.columnCount + row, 0.0);
  }

  void addRow(uint32_t start) {
    Heap heap;
    touched.clear();
    finished.clear();
    visitedRows.assign(1, start);
    rowDistance[start] = 0;
    relax(start, 0.0, heap);
    uint32_t end = none;
    double total = 0;
    while (!heap.empty()) {
      const auto [d, column] = heap.top();
      heap.pop();
      if (d > distance[column] || isFinished(column)) continue;
      finished.push_back(column);
      done[column] = true;
      if (owner[column] == none) {
        end = column;
        total = d;
        break;
      }
      const uint32_t row = owner[column];
      rowDistance[row] = d;
      visitedRows.push_back(row);
      relax(row, d, heap);
    }
    // The potentials move by how much nearer than the free column each node lay.
    for (const uint32_t row : visitedRows) u[row] += total - rowDistance[row];
    for (const uint32_t column : finished) v[column] -= total - distance[column];
    // The path, from the free column back to the start, changes partners.
    for (uint32_t column = end; column != none;) {
      const uint32_t row = previousRow[column];
      const uint32_t next = matchOfRow[row];
      owner[column] = row;
      matchOfRow[row] = column;
      column = row == start ? none : next;
    }
    for (const uint32_t column : touched) {
      distance[column] = infinity;
      previousRow[column] = none;
    }
    for (const uint32_t column : finished) done[column] = false;
  }

  bool isFinished(uint32_t column) const { return done[column]; }

  const SparseRows& sparse;
  uint32_t rowCount;
  uint32_t columnTotal;
  std::vector<double> u, v;
  std::vector<uint32_t> owner;       // the row index matched to each column
  std::vector<uint32_t> matchOfRow;  // the column matched to each row index
  // Per search, reset after it for the columns it touched.
  std::vector<double> distance;
  std::vector<uint32_t> previousRow;
  std::vector<bool> done;
  std::vector<double> rowDistance;
  std::vector<uint32_t> touched, finished, visitedRows;
};

}  // namespace

BestMatching::BestMatching(const ContingencyTable& table) {
  const SparseRows sparse = sparseRowsOf(table);
  const SparseAssignment assignment(sparse);
  for (uint32_t r = 0; r < sparse.rows.size(); ++r) {
    const uint32_t column = assignment.columnOf(r);
    if (column != none && table.at(sparse.rows[r], column) > 0) {
      matched.emplace_back(sparse.rows[r], column);
    }
  }
  for (const auto& [row, column] : matched) matchedWeight += table.at(row, column);
}

BestMatching::~BestMatching() = default;
