#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// The lines of a program's output, each split at runs of blanks (the table's cells never
// hold two blanks in a row, and its labels hold single ones).
inline std::vector<std::vector<std::string>> tableCells(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    for (size_t start = 0; start < line.size();) {
      size_t end = line.find("  ", start);
      if (end == std::string::npos) end = line.size();
      cells.push_back(line.substr(start, end - start));
      start = line.find_first_not_of(' ', end);
      if (start == std::string::npos) break;
    }
    rows.push_back(cells);
  }
  return rows;
}

// Splits a CSV line at its commas.
inline std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();  // an empty last field
  return fields;
}
