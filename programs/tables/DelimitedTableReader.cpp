/*
 * Turns a delimited text table into points in two passes over the file. The first settles the
 * separator, the header and which columns hold numbers, and checks the field count of every row;
 * the second parses the rows through a ColumnPlan built from that layout. The first two content
 * lines are handled apart, because together they decide what kind of header there is. The rows
 * after them are surveyed one by one or in pieces on several threads, whose findings are merged
 * afterwards. A cheaper path judges the layout from the first data row alone and gives up where
 * that row does not settle it.
 */
#include "DelimitedTableReader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ColumnPlan.h"
#include "Failure.h"
#include "FieldSplitter.h"
#include "FilePieces.h"
#include "LineReader.h"
#include "ParallelRecordLoad.h"

namespace {

// The first separator found in this order serves the whole table: `a;b,c` is split at the comma,
// `a;b` at the semicolon, and `1 2`, with neither, at whitespace.
char separatorOf(std::string_view firstRow) {
  if (firstRow.find(',') != std::string_view::npos) return ',';
  if (firstRow.find(';') != std::string_view::npos) return ';';
  return FieldSplitter::whitespace;
}

// A number too large for a float is still meant as a number: its column is a coordinate
// column, and the value is refused there.
bool looksNumeric(std::string_view field) {
  float ignored;
  return parseCoordinate(field, ignored) != NumberText::notANumber;
}

// Names: no field is a number, and not every field is missing (a first data row of
// missing values is no header).
bool isHeader(const std::vector<std::string_view>& fields) {
  // One number is enough to make the row data: `x,y,3` is no header.
  return std::none_of(fields.begin(), fields.end(), looksNumeric) &&
         !std::all_of(fields.begin(), fields.end(), isMissingValue);
}

// The whole field must be digits that fit 64 bits: "12" is a count, while "12.0", "-1", an empty
// field and an overflowing number are not. `count` means something only when the result is true,
// since "12.0" stores 12 before it is turned down.
bool isCount(std::string_view field, uint64_t& count) {
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), count);
  return !field.empty() && error == std::errc() && end == field.data() + field.size();
}

void splitOrFail(const FieldSplitter& splitter, std::string_view line, const LineReader& lines,
                 std::vector<std::string_view>& fields) {
  if (!splitter.split(line, fields)) {
    throw Failure(Failure::badInput, "quoted field without its closing quote", lines.where());
  }
}

// Rows, features and at least one class name, over a row of features and its class: a
// first row of data has numbers where the names stand.
bool readCountsRow(const std::vector<std::string_view>& first, bool haveSecond,
                   const std::vector<std::string_view>& second, const FieldSplitter& splitter,
                   CountsRow& counts) {
  // An empty second row is ruled out here, so that second.size() - 1 below cannot wrap around. For
  // example, `150,4,a,b,c` over a row of five fields passes: 4 features and one class. `counts`
  // stays untouched until every check has passed.
  if (!haveSecond || first.size() < 3 || second.empty()) return false;
  uint64_t rows = 0, features = 0;
  if (!isCount(first[0], rows) || !isCount(first[1], features) || features == 0 ||
      second.size() - 1 != features) {
    return false;
  }
  for (size_t c = 2; c < first.size(); ++c) {
    if (first[c].empty() || looksNumeric(first[c])) return false;
  }
  counts.rows = rows;
  counts.features = features;
  for (size_t c = 2; c < first.size(); ++c) counts.classes.push_back(splitter.unquote(first[c]));
  return true;
}

using Layout = DelimitedTableReader::Layout;

// Numbered from 1, as findColumn counts columns, so "column 1" is the field with index 0.
std::vector<std::string> numberedNames(size_t count) {
  std::vector<std::string> names;
  for (size_t c = 0; c < count; ++c) names.push_back("column " + std::to_string(c + 1));
  return names;
}

void survey(Layout& layout, const std::vector<std::string_view>& fields, const LineReader& lines,
            uint64_t line, const DelimitedTableReader::RowWatcher& watcher) {
  ColumnPlan::checkFieldCount(fields.size(), layout.names.size(), lines, line);
  for (size_t c = 0; c < fields.size(); ++c) {
    // A single number anywhere makes the column numeric, and it never goes back; later fields of
    // that column are then not tested again. Text further down such a column is left for the
    // second pass to deal with.
    if (!layout.numeric[c] && looksNumeric(fields[c])) layout.numeric[c] = true;
  }
  // Counted before the watcher is called, so the watcher sees a dataRows that includes its row.
  ++layout.dataRows;
  if (watcher) watcher(layout, fields);
}

}  // namespace

namespace {

// One column's values in runs of equal ones, as a piece of the rows gives them.
class ValueRunList {
 public:
  // Keeps the order of the rows and joins neighbours only: a, a, b, a becomes (a, 2), (b, 1), (a,
  // 1). The text is copied, because the views point into a line that the reader replaces.
  void add(std::string_view value) {
    if (!runs.empty() && runs.back().first == value) {
      ++runs.back().second;
    } else {
      runs.emplace_back(std::string(value), 1);
    }
  }
  void showTo(const DelimitedTableReader::ValueRuns& watcher) const {
    for (const auto& [value, rows] : runs) watcher.see(value, rows);
  }

 private:
  std::vector<std::pair<std::string, uint64_t>> runs;
};

// The column's value, quotes resolved only where it has them.
std::string_view valueOf(const FieldSplitter& splitter, std::string_view field,
                         std::string& unquoted) {
  if (field.find('"') == std::string_view::npos) return field;
  unquoted = splitter.unquote(field);
  return unquoted;
}

// What a piece of the rows after the first two finds: as survey() over its rows.
struct PieceLayout {
  std::vector<bool> numeric;
  uint64_t dataRows = 0;
  ValueRunList values;
  // Held until all pieces are done, then thrown by the merging thread.
  std::optional<Failure> failure;
};

// The rows after the first two, in pieces on several threads. False, having read nothing,
// where the table's size gives a second thread no work.
bool surveyInPieces(const std::string& fileName, const LineReader& lines, Layout& layout,
                    const DelimitedTableReader::ValueRuns& runs, uint32_t threads,
                    ThreadTeam& team) {
  threads = ParallelRecordLoad::threadsFor(threads, FilePieces::sizeOf(fileName));
  if (threads < 2) return false;
  // The cut starts at the reader's offset, so `lines` must stand right behind the second row;
  // otherwise rows would be counted twice or missed. Passing its line number lets each piece
  // report lines as counted from the start of the file.
  FilePieces cut(fileName, lines.offset(), uint64_t{threads} * 4, lines.getLineNumber(),
                 layout.dataRows, DelimitedTableReader::commentMark, threads, team);
  // Without a watcher, or with a column the table lacks, no values are collected.
  const size_t valueColumn =
      runs.see ? ColumnPlan::findColumn(layout.names, runs.column) : ColumnPlan::noColumn;
  const FieldSplitter splitter(layout.separator, FieldSplitter::Quoting::csv);
  std::vector<PieceLayout> found(cut.pieces().size());
  cut.forEach([&](size_t p) {
    const FilePieces::Piece& piece = cut.pieces()[p];
    // Each piece writes only to its own slot, and `layout` is merely read until forEach returns,
    // so the threads need no lock.
    PieceLayout& mine = found[p];
    mine.numeric.assign(layout.names.size(), false);
    try {
      LineReader pieceLines(fileName, piece.begin, piece.end, piece.linesBefore);
      std::vector<std::string_view> fields;
      std::string_view line;
      std::string unquoted;
      while (pieceLines.nextContentLine(line, DelimitedTableReader::commentMark)) {
        splitOrFail(splitter, line, pieceLines, fields);
        ColumnPlan::checkFieldCount(fields.size(), layout.names.size(), pieceLines,
                                    pieceLines.getLineNumber());
        for (size_t c = 0; c < fields.size(); ++c) {
          // Columns already known to be numeric, from the first two rows or earlier in this piece,
          // are skipped to save the parsing.
          if (!mine.numeric[c] && !layout.numeric[c] && looksNumeric(fields[c])) {
            mine.numeric[c] = true;
          }
        }
        ++mine.dataRows;
        if (valueColumn != ColumnPlan::noColumn) {
          mine.values.add(valueOf(splitter, fields[valueColumn], unquoted));
        }
      }
    } catch (const Failure& failure) {
      mine.failure = failure;
    }
  });
  // Merged in piece order, so the values reach the watcher in that order and the failure of the
  // earliest failing piece is the one thrown. A run that crosses a border arrives in two parts:
  // five equal rows may be shown as 3 and then 2.
  for (const PieceLayout& piece : found) {
    if (piece.failure) throw *piece.failure;
    for (size_t c = 0; c < piece.numeric.size(); ++c) {
      if (piece.numeric[c]) layout.numeric[c] = true;
    }
    layout.dataRows += piece.dataRows;
    if (valueColumn != ColumnPlan::noColumn) piece.values.showTo(runs);
  }
  return true;
}

// A watcher of every row that shows the runs' column, one row at a time.
DelimitedTableReader::RowWatcher rowByRow(const DelimitedTableReader::ValueRuns& runs) {
  // An empty watcher lets survey() skip the call altogether. Otherwise the returned function
  // refers to `runs`, which must outlive it. It looks the column up at its first row, because the
  // names are unknown when it is made, and only once, even if there is no such column.
  if (!runs.see) return {};
  return [&runs, column = ColumnPlan::noColumn, resolved = false](
             const Layout& layout, const std::vector<std::string_view>& fields) mutable {
    if (!resolved) column = ColumnPlan::findColumn(layout.names, runs.column);
    resolved = true;
    if (column == ColumnPlan::noColumn) return;
    std::string unquoted;
    runs.see(valueOf(FieldSplitter(layout.separator, FieldSplitter::Quoting::csv), fields[column],
                     unquoted),
             1);
  };
}

// The first pass: the header, the columns that hold numbers and every row's field count;
// the rows after the first two on `threads` threads of `team` where it has any.
// The first two content lines: the separator, whether the first is a header (names or
// counts) and the columns' names; `first` the first row's fields (views into `firstRow`),
// `second` the second's when `haveSecond`.
Layout readFirstRows(LineReader& lines, const std::string& fileName, std::string& firstRow,
                     std::vector<std::string_view>& first, std::vector<std::string_view>& second,
                     bool& haveSecond) {
  constexpr char commentMark = DelimitedTableReader::commentMark;
  std::string_view line;
  if (!lines.nextContentLine(line, commentMark)) {
    throw Failure(Failure::badInput, "no data rows", fileName);
  }
  Layout layout;
  layout.separator = separatorOf(line);
  const FieldSplitter splitter(layout.separator, FieldSplitter::Quoting::csv);
  // Kept as text: the reader's buffer moves on when the second row is read.
  firstRow = line;
  layout.firstLine = lines.getLineNumber();
  splitOrFail(splitter, firstRow, lines, first);

  haveSecond = lines.nextContentLine(line, commentMark);
  // These fields are views into the reader's buffer, so they must be used before the next line is
  // read.
  if (haveSecond) splitOrFail(splitter, line, lines, second);
  layout.header = isHeader(first);
  if (layout.header) {
    // A header needs a row under it, whereas a lone row of numbers is a table of one row.
    if (!haveSecond) throw Failure(Failure::badInput, "no data rows", fileName);
    for (const std::string_view name : first) layout.names.push_back(splitter.unquote(name));
  } else if (readCountsRow(first, haveSecond, second, splitter, layout.countsRow)) {
    layout.header = layout.hasCountsRow = true;
    // The second row sets the width: with five fields the names are "column 1" to "column 4", then
    // "class".
    layout.names = numberedNames(second.size() - 1);
    layout.names.push_back("class");
  } else {
    layout.names = numberedNames(first.size());
  }
  layout.numeric.assign(layout.names.size(), false);
  return layout;
}

// A null `team` means one thread; with a team, `runs` must be given too. `watcher` and `runs` then
// serve the same column: the watcher sees the first two rows, and the others as well if the table
// is not cut into pieces, while `runs` gets what the pieces found.
Layout readLayoutOn(const std::string& fileName, const DelimitedTableReader::RowWatcher& watcher,
                    const DelimitedTableReader::ValueRuns* runs, uint32_t threads,
                    ThreadTeam* team) {
  constexpr char commentMark = DelimitedTableReader::commentMark;
  LineReader lines(fileName);
  std::string firstRow;
  std::vector<std::string_view> first;
  std::vector<std::string_view> fields;
  bool haveSecond = false;
  Layout layout = readFirstRows(lines, fileName, firstRow, first, fields, haveSecond);
  const FieldSplitter splitter(layout.separator, FieldSplitter::Quoting::csv);
  std::string_view line;

  // Without a header the first row is data and is surveyed before the second, to keep the file's
  // order. It needs its saved line number, since the reader has already moved on.
  if (!layout.header) survey(layout, first, lines, layout.firstLine, watcher);
  if (haveSecond) survey(layout, fields, lines, lines.getLineNumber(), watcher);
  // When surveyInPieces declines, `lines` still stands behind the second row and the loop carries
  // on from there.
  if (!haveSecond || team == nullptr ||
      !surveyInPieces(fileName, lines, layout, *runs, threads, *team)) {
    while (lines.nextContentLine(line, commentMark)) {
      splitOrFail(splitter, line, lines, fields);
      survey(layout, fields, lines, lines.getLineNumber(), watcher);
    }
  }
  // Can be checked only now that all rows are counted; the failure points at the counts row, where
  // the number stands.
  if (layout.hasCountsRow && layout.countsRow.rows != layout.dataRows) {
    throw Failure(Failure::badInput,
                  "the first row counts " + std::to_string(layout.countsRow.rows) +
                      " data rows, the table has " + std::to_string(layout.dataRows),
                  lines.where(layout.firstLine));
  }
  return layout;
}

}  // namespace

Layout DelimitedTableReader::readLayout(const std::string& fileName, const RowWatcher& watcher) {
  return readLayoutOn(fileName, watcher, nullptr, 1, nullptr);
}

Layout DelimitedTableReader::readLayout(const std::string& fileName, const ValueRuns& runs,
                                        uint32_t threads, ThreadTeam& team) {
  return readLayoutOn(fileName, rowByRow(runs), &runs, threads, &team);
}

// Reads two content lines at most, so dataRows is not counted and `numeric` rests on one row:
// `1,2,a` gives true, true, false. A missing value says nothing about its column, so it yields
// nullopt, as do a counts row and a differing field count. Failures become nullopt too, which
// leaves the caller to meet the error in a full reading.
std::optional<Layout> DelimitedTableReader::layoutByFirstDataRow(const std::string& fileName) {
  try {
    LineReader lines(fileName);
    std::string firstRow;
    std::vector<std::string_view> first;
    std::vector<std::string_view> second;
    bool haveSecond = false;
    Layout layout = readFirstRows(lines, fileName, firstRow, first, second, haveSecond);
    const std::vector<std::string_view>& row = layout.header ? second : first;
    if (layout.hasCountsRow || row.size() != layout.names.size()) return std::nullopt;
    for (size_t c = 0; c < row.size(); ++c) {
      if (isMissingValue(row[c])) return std::nullopt;
      layout.numeric[c] = looksNumeric(row[c]);
    }
    return layout;
  } catch (const Failure&) {
    return std::nullopt;
  }
}

bool DelimitedTableReader::isNumberField(std::string_view field) {
  return looksNumeric(field);
}

void DelimitedTableReader::splitRow(const FieldSplitter& splitter, std::string_view line,
                                    const LineReader& lines,
                                    std::vector<std::string_view>& fields) {
  splitOrFail(splitter, line, lines, fields);
}

PointFile DelimitedTableReader::read(const std::string& fileName, const ColumnChoice& choice) {
  Layout layout = readLayout(fileName);
  const FieldSplitter splitter(layout.separator, FieldSplitter::Quoting::csv);
  const size_t classColumn = layout.hasCountsRow ? layout.names.size() - 1 : ColumnPlan::noColumn;
  // The plan keeps a reference to `splitter`, which therefore has to be declared before it and
  // outlive it.
  ColumnPlan plan(layout.names, layout.numeric, choice, splitter, fileName, classColumn);
  LineReader lines(fileName);
  if (!plan.hasCoordinates()) {
    throw Failure(Failure::badInput, "no column holds numbers", lines.where(layout.firstLine));
  }

  PointFile result = plan.emptyFile();
  result.hasCountsRow = layout.hasCountsRow;
  result.countsRow = std::move(layout.countsRow);
  result.namedColumns = layout.header && !layout.hasCountsRow;
  // An upper bound from the first pass, as rows with a missing value may be skipped.
  result.points.reserve(layout.dataRows);
  std::string_view line;
  // The second pass starts at the top of the file again, so a header or counts row has to be
  // stepped over before the data.
  if (layout.header) lines.nextContentLine(line, commentMark);
  std::vector<std::string_view> fields;
  while (lines.nextContentLine(line, commentMark)) {
    splitOrFail(splitter, line, lines, fields);
    plan.appendRow(fields, lines, lines.getLineNumber(), result);
  }
  // Reached when every row was skipped as incomplete, since a table without data rows has already
  // failed in the first pass.
  if (result.points.getCount() == 0) {
    throw Failure(Failure::badInput, "no complete data rows", lines.where(layout.firstLine));
  }
  return result;
}

// Looks at the first content line only and never throws for its content: an empty file, an
// unclosed quote, a counts row or a row of data all give an empty list.
std::vector<std::string> DelimitedTableReader::columnNames(const std::string& fileName) {
  LineReader lines(fileName);
  std::string_view line;
  if (!lines.nextContentLine(line, commentMark)) return {};
  const FieldSplitter splitter(separatorOf(line), FieldSplitter::Quoting::csv);
  std::vector<std::string_view> fields;
  if (!splitter.split(line, fields) || !isHeader(fields)) return {};
  std::vector<std::string> names;
  for (const std::string_view name : fields) names.push_back(splitter.unquote(name));
  return names;
}
