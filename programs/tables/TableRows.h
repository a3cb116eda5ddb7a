#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ColumnChoice.h"
#include "ColumnPlan.h"
#include "DelimitedTableReader.h"
#include "FieldSplitter.h"
#include "LineReader.h"

// The complete rows of a delimited table, read one at a time as often as asked, never
// held: what a table becomes a dataset through without being kept in memory. The reading,
// the checks and the messages are DelimitedTableReader's.
class TableRows {
 public:
  // Reads the table's layout (a first pass over the file), showing `watcher` each data row
  // on the way. A table or choice of columns that cannot be read is a Failure with
  // status 2.
  TableRows(const std::string& fileName, const ColumnChoice& choice,
            const DelimitedTableReader::RowWatcher& watcher = {});
  // The same with the layout's pass on `threads` threads of `team` where the table's size
  // gives them work, showing `runs` a column's values on the way.
  TableRows(const std::string& fileName, const ColumnChoice& choice,
            const DelimitedTableReader::ValueRuns& runs, uint32_t threads, ThreadTeam& team);

  // The rows of bytes [begin, end) of the table alone, its lines numbered after
  // `linesBefore`, with the checks and messages of `whole` (which outlives it): a piece of
  // a table that several threads read at once, which holds the header if `holdsHeader`.
  // Counts nothing.
  TableRows(const TableRows& whole, uint64_t begin, uint64_t end, uint64_t linesBefore,
            bool holdsHeader);

  // Back to the first data row.
  void restart();
  // The next row that holds every chosen value; false at the end of the table.
  bool next();

  uint32_t getDimension() const { return static_cast<uint32_t>(coordinateNames.size()); }
  const float* coordinates() const { return plan.rowCoordinates().data(); }
  // The row's label (object) column, its quotes resolved; empty without one.
  const std::string& label() const { return rowLabel; }
  double weight() const { return rowWeight; }
  bool hasLabel() const { return plan.labelColumn() != ColumnPlan::noColumn; }
  // Rows with a missing value are left out, not refused.
  bool leavesOutIncomplete() const { return skipsIncomplete; }
  bool hasHeader() const { return layout.header; }
  const std::string& getFileName() const { return fileName; }

  // Data rows of the table, complete or not, as its layout counted them.
  uint64_t getDataRows() const { return layout.dataRows; }
  // What the first pass over the rows found; known once next() has returned false.
  uint64_t getCompleteRows() const { return completeRows; }
  uint64_t getIncompleteRows() const { return incompleteRows; }
  const std::vector<std::string>& getSkippedColumns() const { return skippedColumns; }
  // The coordinates' names; the first row named the columns when namedColumns().
  const std::vector<std::string>& getCoordinateNames() const { return coordinateNames; }
  bool namedColumns() const { return layout.header && !layout.hasCountsRow; }
  // "file: line 7" at the table's first row, for messages about the table as a whole.
  std::string whereFirstRow() const { return lines->where(layout.firstLine); }

 private:
  TableRows(const std::string& fileName, const ColumnChoice& choice,
            DelimitedTableReader::Layout&& read);

  std::string fileName;
  DelimitedTableReader::Layout layout;
  FieldSplitter splitter;
  ColumnPlan plan;
  std::unique_ptr<LineReader> lines;
  std::vector<std::string_view> fields;
  std::vector<std::string> coordinateNames;
  std::vector<std::string> skippedColumns;
  std::string rowLabel;
  double rowWeight = 0;
  bool skipsIncomplete = false;
  bool firstPass = true;
  uint64_t completeRows = 0;
  uint64_t incompleteRows = 0;
};
