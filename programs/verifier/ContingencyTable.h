#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// The contingency table of the real clustering (rows, by label) against a compared one
// (columns, by cluster number): cell (r, c) holds the weight of the compared units in
// cluster c whose object lies in the real cluster labelled r, the probability of samples
// or a count of objects. Only the cells that were added to are stored, so the table takes
// memory and time by those, never by rows times columns.
class ContingencyTable {
 public:
  // The most cells a table may span; the reader refuses larger ones.
  static constexpr uint64_t largestCellCount = uint64_t{1} << 26;
  static bool fits(uint32_t rows, uint32_t columns) {
    return uint64_t{rows} * columns <= largestCellCount;
  }

  struct Cell {
    uint32_t row;
    uint32_t column;
    double weight;
  };

  // All cells start at 0.
  ContingencyTable(uint32_t rows, uint32_t columns);
  ~ContingencyTable();

  // `row` below getRowCount(), `column` below getColumnCount(). A cell's additions are
  // summed in the order they are made.
  void add(uint32_t row, uint32_t column, double weight) { cellsByKey[key(row, column)] += weight; }
  double at(uint32_t row, uint32_t column) const;

  uint32_t getRowCount() const { return rows; }
  uint32_t getColumnCount() const { return columns; }

  // The cells added to, in row-major order.
  std::vector<Cell> cells() const;
  // Sums over the cells in row-major order, so that every measure adds in one fixed order.
  std::vector<double> rowSums() const;
  std::vector<double> columnSums() const;
  double total() const;

 private:
  static uint64_t key(uint32_t row, uint32_t column) {
    return (uint64_t{row} << 32) | uint64_t{column};
  }

  uint32_t rows;
  uint32_t columns;
  std::unordered_map<uint64_t, double> cellsByKey;
};
