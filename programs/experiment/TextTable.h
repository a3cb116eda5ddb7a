#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// A plain text table: a header line and rows, every column left-aligned and as wide as its
// widest cell, columns two blanks apart, no blanks at the ends of lines.
class TextTable {
 public:
  explicit TextTable(std::vector<std::string> header) : rows{std::move(header)} {}

  // As many cells as the header has.
  void add(std::vector<std::string> row) { rows.push_back(std::move(row)); }
  void print(std::ostream& out) const;

 private:
  std::vector<std::vector<std::string>> rows;
};
