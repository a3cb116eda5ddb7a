#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ExactPoints.h"
#include "LineReader.h"

// Which columns of an input table become coordinates, and the parsing of one row into
// them, shared by the table and ARFF readers.
class ColumnPlan {
 public:
  ColumnPlan(std::vector<std::string> names, std::vector<bool> numeric);

  // Empty points with one column per numeric column.
  ExactPoints emptyPoints() const;
  std::vector<std::string> skippedNames() const;
  bool hasNumericColumn() const;

  // Appends the row's numeric fields to `points`. A row with another number of fields, a
  // field that is no number, or one more row than object ids can number, is a Failure
  // with status 2 at that line of the reader's file.
  void appendRow(const std::vector<std::string_view>& fields, const LineReader& lines,
                 uint64_t line, ExactPoints& points);

 private:
  std::vector<std::string> names;
  std::vector<bool> numeric;
  std::vector<float> row;  // one row's coordinates, reused
};
