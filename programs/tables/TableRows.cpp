/*
 * Streams the complete rows of a delimited table, one per next(), by a layout read from the file
 * beforehand. The constructors for a whole file hand that layout to the private one, which builds
 * the splitter and column plan from it; the one for a piece copies them from another TableRows and
 * opens only a byte range. next() splits and parses each line through the plan, and overwrites the
 * coordinates, label and weight of the row before. The first pass over a whole table also counts
 * its rows.
 */
#include "TableRows.h"

#include <limits>
#include <utility>

#include "Failure.h"

namespace {

size_t classColumnOf(const DelimitedTableReader::Layout& layout) {
  return layout.hasCountsRow ? layout.names.size() - 1 : ColumnPlan::noColumn;
}

}  // namespace

TableRows::TableRows(const std::string& fileName, const ColumnChoice& choice,
                     const DelimitedTableReader::RowWatcher& watcher)
    : TableRows(fileName, choice, DelimitedTableReader::readLayout(fileName, watcher)) {}

TableRows::TableRows(const std::string& fileName, const ColumnChoice& choice,
                     const DelimitedTableReader::ValueRuns& runs, uint32_t threads,
                     ThreadTeam& team)
    : TableRows(fileName, choice, DelimitedTableReader::readLayout(fileName, runs, threads, team)) {
}

// The splitter and plan are built from the `layout` member, not from `read`, which has been moved
// from by then; the members' declaration order must keep `layout` ahead of both.
TableRows::TableRows(const std::string& fileName, const ColumnChoice& choice,
                     DelimitedTableReader::Layout&& read)
    : fileName(fileName),
      layout(std::move(read)),
      splitter(layout.separator, FieldSplitter::Quoting::csv),
      plan(layout.names, layout.numeric, choice, splitter, fileName, classColumnOf(layout)),
      skipsIncomplete(choice.skipIncomplete) {
  // Opens `lines`, which is null until now and which whereFirstRow() needs for the message below.
  restart();
  if (!plan.hasCoordinates()) {
    throw Failure(Failure::badInput, "no column holds numbers", whereFirstRow());
  }
  const PointFile names = plan.emptyFile();
  coordinateNames = names.points.getColumnNames();
  skippedColumns = names.skippedColumns;
}

// With firstPass false, a piece without complete rows simply ends, where a whole table would fail.
TableRows::TableRows(const TableRows& whole, uint64_t begin, uint64_t end, uint64_t linesBefore,
                     bool holdsHeader)
    : fileName(whole.fileName),
      layout(whole.layout),
      splitter(whole.splitter),
      plan(whole.plan),
      lines(std::make_unique<LineReader>(fileName, begin, end, linesBefore)),
      coordinateNames(whole.coordinateNames),
      skipsIncomplete(whole.skipsIncomplete),
      firstPass(false) {
  std::string_view line;
  if (holdsHeader) lines->nextContentLine(line, DelimitedTableReader::commentMark);
}

void TableRows::restart() {
  // The counts are those of the first pass, which runs to its end before any other.
  lines = std::make_unique<LineReader>(fileName);
  std::string_view line;
  // The header is a content line too, so it is passed over here, or next() would parse it as data.
  if (layout.header) lines->nextContentLine(line, DelimitedTableReader::commentMark);
}

bool TableRows::next() {
  std::string_view line;
  while (lines->nextContentLine(line, DelimitedTableReader::commentMark)) {
    DelimitedTableReader::splitRow(splitter, line, *lines, fields);
    // 4294967296 complete rows pass, enough for ids 0 to 4294967295; the next row fails, even if
    // it would prove incomplete. The sum is taken in 64 bits, since in 32 it would wrap to 0.
    if (firstPass && completeRows == std::numeric_limits<uint32_t>::max() + uint64_t{1}) {
      ColumnPlan::checkFieldCount(fields.size(), layout.names.size(), *lines,
                                  lines->getLineNumber());
      throw Failure(Failure::badInput, "more rows than sample ids can number", lines->where());
    }
    // An incomplete row yields nothing and the loop goes on, so one call may consume many lines.
    if (!plan.parseRow(fields, *lines, lines->getLineNumber(), rowWeight)) {
      if (firstPass) ++incompleteRows;
      continue;
    }
    if (hasLabel()) rowLabel = splitter.unquote(fields[plan.labelColumn()]);
    if (firstPass) ++completeRows;
    return true;
  }
  if (firstPass && completeRows == 0) {
    throw Failure(Failure::badInput, "no complete data rows", whereFirstRow());
  }
  // Rows read after a later restart() leave the counts as they are.
  firstPass = false;
  return false;
}
