#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ColumnChoice.h"
#include "FieldSplitter.h"
#include "LineReader.h"
#include "PointFile.h"

// A table of numeric columns: one row per line, fields separated by commas, else by
// semicolons, else by blanks and tabs (decided by the first row); empty lines and lines
// starting with '#' are left out, and every row must have as many fields as the first.
// The first row names the columns when none of its fields is a number and not all of them
// are missing (empty or '?'). A first row of
// counts (rows, features, then class names, over rows of features + 1 fields; see
// CountsRow) is read as such a header; its last column, the class, is no coordinate.
// A column that holds no number in any row is skipped. In a column that holds one, every
// value must be a number or missing (empty or '?'), in the first row as in any other.
// The file is read twice: once to learn which columns hold numbers, once for the points.
class ThreadTeam;

class DelimitedTableReader {
 public:
  static constexpr char commentMark = '#';

  // What the first pass over a table finds: the header, which columns hold numbers, and
  // that every row has as many fields as the first.
  struct Layout {
    char separator = ',';
    uint64_t firstLine = 0;
    bool header = false;  // the first row is no data row: names or counts
    bool hasCountsRow = false;
    CountsRow countsRow;
    std::vector<std::string> names;
    std::vector<bool> numeric;  // the column holds a number in some data row
    uint64_t dataRows = 0;
  };
  // Sees each data row's fields as the first pass reads them, with the layout known so
  // far (its names and separator are final by then): what a caller learns from the rows
  // without a pass of its own.
  using RowWatcher = std::function<void(const Layout&, const std::vector<std::string_view>&)>;
  // The first pass; a table without data rows, a ragged row or an unclosed quote is a
  // Failure with status 2 naming the file and line.
  static Layout readLayout(const std::string& fileName, const RowWatcher& watcher = {});
  // Sees the values of one column (a name or a number from 1, as ColumnPlan::findColumn
  // takes it) as the first pass reads them, quotes resolved, in the rows' order: `rows` rows
  // in a row of that value at a time. Nothing for a column the table does not have; empty
  // `see`: nothing at all.
  struct ValueRuns {
    std::string column;
    std::function<void(std::string_view value, uint64_t rows)> see;
  };
  // The first pass as above, the rows after the first two read in pieces on `threads`
  // threads of `team` where the table's size gives them work (ThreadBudget.h), with the
  // same layout, values seen and first failure.
  static Layout readLayout(const std::string& fileName, const ValueRuns& runs, uint32_t threads,
                           ThreadTeam& team);
  // The layout as the first data row alone shows it, for a reader that checks the other
  // rows against it as it reads them: the columns holding a number there, no data rows
  // counted. nullopt, reporting nothing, where that row cannot tell (a missing value in
  // it, a first row of counts) or where the first rows are no table.
  static std::optional<Layout> layoutByFirstDataRow(const std::string& fileName);
  // A field that makes its column a column of numbers (one too large for a float too).
  static bool isNumberField(std::string_view field);
  // One row's fields; an unclosed quote is a Failure with status 2 at the reader's line.
  static void splitRow(const FieldSplitter& splitter, std::string_view line,
                       const LineReader& lines, std::vector<std::string_view>& fields);

  static PointFile read(const std::string& fileName, const ColumnChoice& choice = {});
  // The names the first row gives the columns, read from that row alone; empty when it
  // is no header (or the file holds no rows).
  static std::vector<std::string> columnNames(const std::string& fileName);
};
