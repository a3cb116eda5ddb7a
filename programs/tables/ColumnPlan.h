#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ColumnChoice.h"
#include "FieldSplitter.h"
#include "LineReader.h"
#include "PointFile.h"

// Which columns of an input file become coordinates and which one the labels, and the
// parsing of one row into them, shared by the table and ARFF readers.
class ColumnPlan {
 public:
  static constexpr size_t noColumn = static_cast<size_t>(-1);

  // `numeric` tells for each column whether it holds numbers. `classColumn` holds numbers
  // but is no coordinate unless `choice` names it. A choice of columns the file does not
  // have, or of a coordinate without numbers, is a Failure with status 2 at `fileName`.
  ColumnPlan(std::vector<std::string> names, std::vector<bool> numeric, const ColumnChoice& choice,
             const FieldSplitter& splitter, const std::string& fileName,
             size_t classColumn = noColumn);

  bool hasCoordinates() const { return !coordinates.empty(); }
  // A file with no points yet: the coordinates' names, the skipped columns, the label
  // column's name.
  PointFile emptyFile() const;

  // Appends the row's coordinates and label to `file`, or counts the row as incomplete
  // when it misses a value and incomplete rows are skipped. A row with another number of
  // fields, a coordinate that is no number, a missing value otherwise, or one more row
  // than object ids can number, is a Failure with status 2 at that line of the reader's
  // file.
  void appendRow(const std::vector<std::string_view>& fields, const LineReader& lines,
                 uint64_t line, PointFile& file);

  // The row's values without storing them: its coordinates in rowCoordinates(), its
  // weight in `rowWeight` (0 without a weight column). False when it misses a value and
  // such rows are skipped; a row that is no such row is a Failure as in appendRow.
  bool parseRow(const std::vector<std::string_view>& fields, const LineReader& lines, uint64_t line,
                double& rowWeight);
  const std::vector<float>& rowCoordinates() const { return row; }
  size_t labelColumn() const { return label; }
  // The columns left out for holding no numbers (none when the run chose the coordinates).
  std::vector<size_t> skippedColumns() const;
  const FieldSplitter& getSplitter() const { return splitter; }

  // The column `column` names, a number from 1 or a name, as the plan resolves it; noColumn
  // when there is none.
  static size_t findColumn(const std::vector<std::string>& names, const std::string& column);

  static void checkFieldCount(size_t fields, size_t columns, const LineReader& lines,
                              uint64_t line);

 private:
  size_t resolve(const std::string& column, const char* option, const std::string& fileName) const;
  void chooseCoordinates(const ColumnChoice& choice, const std::string& fileName);
  bool isCoordinateCandidate(size_t c) const {
    return numeric[c] && c != label && c != weight && c != classColumn;
  }

  std::vector<std::string> names;
  std::vector<bool> numeric;
  std::vector<size_t> coordinates;  // field indices, in coordinate order
  size_t label = noColumn;
  size_t weight = noColumn;
  bool skipIncomplete;
  bool chosen;  // coordinates named by the run, so no column counts as skipped
  size_t classColumn;
  const char* labelRole;
  const FieldSplitter& splitter;
  std::vector<float> row;  // one row's coordinates, reused
};
