#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The probability-weighted contingency table of the real clustering (rows, by label)
// against a compared one (columns, by cluster number): cell (r, c) holds the probability
// of the compared samples in cluster c whose object lies in the real cluster labelled r.
class ContingencyTable {
 public:
  // The most cells a table may have (512 MB of weights); the reader refuses larger ones
  // before any is allocated.
  static constexpr uint64_t largestCellCount = uint64_t{1} << 26;
  static bool fits(uint32_t rows, uint32_t columns) {
    return uint64_t{rows} * columns <= largestCellCount;
  }

  // `fits(rows, columns)`: all cells start at 0.
  ContingencyTable(uint32_t rows, uint32_t columns);
  ~ContingencyTable();

  // `row` below getRowCount(), `column` below getColumnCount().
  void add(uint32_t row, uint32_t column, double weight) { cells[index(row, column)] += weight; }
  double at(uint32_t row, uint32_t column) const { return cells[index(row, column)]; }

  uint32_t getRowCount() const { return rows; }
  uint32_t getColumnCount() const { return columns; }

  // Sums over the cells in row-major order, so that every measure adds in one fixed order.
  std::vector<double> rowSums() const;
  std::vector<double> columnSums() const;
  double total() const;

 private:
  size_t index(uint32_t row, uint32_t column) const {
    return static_cast<size_t>(row) * columns + column;
  }

  uint32_t rows;
  uint32_t columns;
  std::vector<double> cells;
};
