#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The exact points the uncertain data is made from: `count` rows of `dimension`
// single-precision coordinates (the precision of a dataset file), stored row after row,
// with one name per column.
class ExactPoints {
 public:
  explicit ExactPoints(std::vector<std::string> columnNames);

  uint32_t getDimension() const { return static_cast<uint32_t>(names.size()); }
  uint64_t getCount() const { return getDimension() == 0 ? 0 : values.size() / getDimension(); }
  const std::vector<std::string>& getColumnNames() const { return names; }

  void reserve(uint64_t rows) { values.reserve(rows * getDimension()); }
  // Appends one row; `row` must hold `getDimension()` values.
  void append(const float* row);
  const float* row(uint64_t index) const { return values.data() + index * getDimension(); }
  float* row(uint64_t index) { return values.data() + index * getDimension(); }
  // Largest minus smallest value of a column, in double; 0 when there are no rows.
  double columnRange(uint32_t column) const;

 private:
  std::vector<std::string> names;
  std::vector<float> values;
};
