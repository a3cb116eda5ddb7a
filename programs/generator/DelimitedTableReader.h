#pragma once

#include <string>

#include "PointFile.h"

// A table of numeric columns: one row per line, fields separated by commas, else by
// semicolons, else by blanks and tabs (decided by the first row); empty lines and lines
// starting with '#' are left out. The first row names the columns when it has text where
// the second row has a number. A column whose first data value is no number is skipped;
// in the other columns every value must be a number, and every row must have as many
// fields as the first.
class DelimitedTableReader {
 public:
  static PointFile read(const std::string& fileName);
};
