#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RecordStore.h"
#include "TableReading.h"

class ThreadTeam;

// A table read straight into the records a run holds in one reading of its rows, for the
// tables nearly every run reads: well-formed, every object's rows together, not scaled.
//
// The layout is taken from the first data row (which columns hold numbers there), and
// every row is checked against it as it is parsed: its field count, its values by the
// rules of the reading row by row (ColumnPlan), and no number in a column left out for
// holding none. The rows are cut into pieces of whole lines, counted first, so that each
// piece parses its rows straight into their places, on `threads` threads; each piece
// gathers its objects in runs of rows of one name, compared in place with the run before,
// and the runs are joined in file order where a run spans two pieces.
//
// Nothing is reported: anything the reading row by row (TableDataset) would find or do
// otherwise (a bad or missing value, a ragged row, a column that holds a number in a later
// row only, an object whose rows stand apart, rows left out, scaling, the records beyond
// `byteLimit`, the file changed) gives no records, and the caller reads the table that way,
// which says what is wrong exactly as it always does. Otherwise the records, the objects'
// names and the columns' are those of that reading, bit for bit.
class TableRecordLoad {
 public:
  struct Loaded {
    RecordStore records;
    // The object column's value of each object; empty without an object column.
    std::vector<std::string> objectNames;
    // The coordinates' names; empty when the first row was no header.
    std::vector<std::string> columnNames;
    // Columns left out for holding no numbers, for the run's note.
    std::vector<std::string> skippedColumns;
  };

  // `format` as TableDataset::read takes it; `threads` as ParallelRecordLoad::threadsFor
  // takes them, of `team`.
  static std::optional<Loaded> load(const std::string& fileName, const TableReading& reading,
                                    TableFormat format, uint64_t byteLimit, uint32_t threads,
                                    ThreadTeam& team);
};
