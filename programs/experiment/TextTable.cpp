/*
 * Prints in two passes over the rows: the first finds each column's widest cell, the second pads
 * and writes.
 */
#include "TextTable.h"

#include <algorithm>
#include <ostream>

void TextTable::print(std::ostream& out) const {
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const std::vector<std::string>& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  for (const std::vector<std::string>& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      // Padding precedes a cell, so none trails the line's last.
      if (c > 0) line.append(widths[c - 1] - row[c - 1].size() + 2, ' ');
      line += row[c];
    }
    out << line << '\n';
  }
  out << std::flush;
}
