#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ColumnChoice.h"
#include "ExactPoints.h"

// A table whose first row holds its counts instead of names: the number of data rows, the
// number of feature columns and the names of the classes. Its data rows hold the features
// and then a class column.
struct CountsRow {
  uint64_t rows = 0;
  uint64_t features = 0;
  std::vector<std::string> classes;
};

// The exact points of an input file and what else the reader found.
struct PointFile {
  ExactPoints points;
  // Columns left out because they do not hold numbers (class labels, nominal and string
  // attributes), when no coordinates were chosen.
  std::vector<std::string> skippedColumns;
  // The label column's name and one label per point, when a label column was chosen.
  std::string labelColumn;
  std::vector<std::string> labels;
  // One weight per point, when a weight column was chosen.
  std::vector<double> weights;
  // The first row named the columns (rather than held data or counts).
  bool namedColumns = false;
  // Rows left out for a missing value.
  uint64_t incompleteRows = 0;
  // Present when the first row held counts.
  bool hasCountsRow = false;
  CountsRow countsRow;
};

// Reads an ARFF file (named *.arff, or starting with '@' or a '%' comment) or else a
// table of comma-, semicolon- or blank-separated columns. Content that is not such a file,
// or a choice of columns it does not have, is a Failure with status 2 naming the file and
// line.
PointFile readPointFile(const std::string& fileName, const ColumnChoice& choice = {});
