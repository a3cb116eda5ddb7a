/*
 * Keeps the rows end to end in one vector, so a value sits at row * dimension + column and the row
 * count follows from the vector's size.
 */
#include "ExactPoints.h"

#include <algorithm>

ExactPoints::ExactPoints(std::vector<std::string> columnNames) : names(std::move(columnNames)) {}

void ExactPoints::append(const float* row) {
  values.insert(values.end(), row, row + getDimension());
}

double ExactPoints::columnRange(uint32_t column) const {
  const uint64_t rows = getCount();
  if (rows == 0) return 0;
  float smallest = values[column];
  float largest = values[column];
  for (uint64_t i = 1; i < rows; ++i) {
    const float value = values[i * getDimension() + column];
    smallest = std::min(smallest, value);
    largest = std::max(largest, value);
  }
  // Widened before subtracting: a column from -3e38 to 3e38 gives 6e38, which a float difference
  // would turn into infinity.
  return static_cast<double>(largest) - static_cast<double>(smallest);
}
