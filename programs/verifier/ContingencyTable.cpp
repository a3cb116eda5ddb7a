#include "ContingencyTable.h"

ContingencyTable::ContingencyTable(uint32_t rows, uint32_t columns)
    : rows(rows), columns(columns), cells(static_cast<size_t>(rows) * columns, 0.0) {}

ContingencyTable::~ContingencyTable() = default;

std::vector<double> ContingencyTable::rowSums() const {
  std::vector<double> sums(rows, 0.0);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) sums[r] += at(r, c);
  }
  return sums;
}

std::vector<double> ContingencyTable::columnSums() const {
  std::vector<double> sums(columns, 0.0);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) sums[c] += at(r, c);
  }
  return sums;
}

double ContingencyTable::total() const {
  double sum = 0;
  for (const double rowSum : rowSums()) sum += rowSum;
  return sum;
}
