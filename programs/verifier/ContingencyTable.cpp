/*
 * Keeps the table in a hash map whose 64-bit key holds the row in its upper half and the column in
 * its lower. Every sum goes through a sorted copy of the cells, so each call sorts anew, and
 * callers do better to keep a result than to ask again.
 */
#include "ContingencyTable.h"

#include <algorithm>

ContingencyTable::ContingencyTable(uint32_t rows, uint32_t columns)
    : rows(rows), columns(columns) {}

ContingencyTable::~ContingencyTable() = default;

double ContingencyTable::at(uint32_t row, uint32_t column) const {
  // Uses find because operator[] would store a zero cell for every position merely asked about.
  const auto cell = cellsByKey.find(key(row, column));
  return cell == cellsByKey.end() ? 0.0 : cell->second;
}

std::vector<ContingencyTable::Cell> ContingencyTable::cells() const {
  std::vector<Cell> sorted;
  sorted.reserve(cellsByKey.size());
  for (const auto& [cellKey, weight] : cellsByKey) {
    sorted.push_back(
        {static_cast<uint32_t>(cellKey >> 32), static_cast<uint32_t>(cellKey), weight});
  }
  // The map's iteration order is unspecified, and floating-point sums can change with the order of
  // addition.
  std::sort(sorted.begin(), sorted.end(), [](const Cell& a, const Cell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return sorted;
}

std::vector<double> ContingencyTable::rowSums() const {
  std::vector<double> sums(rows, 0.0);
  for (const Cell& cell : cells()) sums[cell.row] += cell.weight;
  return sums;
}

std::vector<double> ContingencyTable::columnSums() const {
  std::vector<double> sums(columns, 0.0);
  for (const Cell& cell : cells()) sums[cell.column] += cell.weight;
  return sums;
}

double ContingencyTable::total() const {
  double sum = 0;
  for (const double rowSum : rowSums()) sum += rowSum;
  return sum;
}
