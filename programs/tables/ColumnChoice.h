#pragma once

#include <string>
#include <vector>

// The columns of an input file a run asks for. A column is named by its name or by its
// number from 1; a whole number always means a number.
struct ColumnChoice {
  // The coordinates, in this order; empty: every column that holds numbers, in file order.
  std::vector<std::string> coordinates;
  // A class column written beside the datasets and never a coordinate; empty: none.
  std::string label;
  // A row with a missing value (an empty field or '?') in a chosen column is left out
  // rather than refused.
  bool skipIncomplete = false;
  // A column of sample probabilities, never a coordinate: each row's value must be a
  // finite number of at least 0. Empty: none.
  std::string weight = {};
  // How messages name the label column and the option that chose it: the clustering
  // programs' label column is the column naming each row's object.
  const char* labelOption = "--label-column";
  const char* labelRole = "label";
};
