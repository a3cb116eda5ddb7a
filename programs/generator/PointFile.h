#pragma once

#include <string>
#include <vector>

#include "ExactPoints.h"

// The exact points of an input file and the names of the columns left out because they
// do not hold numbers (class labels, nominal and string attributes).
struct PointFile {
  ExactPoints points;
  std::vector<std::string> skippedColumns;
};

// Reads an ARFF file (named *.arff, or starting with '@' or a '%' comment) or else a
// table of comma-, semicolon- or blank-separated columns. Content that is not such a file
// is a Failure with status 2 naming the file and line.
PointFile readPointFile(const std::string& fileName);
