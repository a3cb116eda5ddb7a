#include "DelimitedTableReader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ColumnPlan.h"
#include "Failure.h"
#include "FieldSplitter.h"
#include "LineReader.h"

namespace {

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
  return std::none_of(fields.begin(), fields.end(), looksNumeric) &&
         !std::all_of(fields.begin(), fields.end(), isMissingValue);
}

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

std::vector<std::string> numberedNames(size_t count) {
  std::vector<std::string> names;
  for (size_t c = 0; c < count; ++c) names.push_back("column " + std::to_string(c + 1));
  return names;
}

void survey(Layout& layout, const std::vector<std::string_view>& fields, const LineReader& lines,
            uint64_t line, const DelimitedTableReader::RowWatcher& watcher) {
  ColumnPlan::checkFieldCount(fields.size(), layout.names.size(), lines, line);
  for (size_t c = 0; c < fields.size(); ++c) {
    if (!layout.numeric[c] && looksNumeric(fields[c])) layout.numeric[c] = true;
  }
  ++layout.dataRows;
  if (watcher) watcher(layout, fields);
}

}  // namespace

// The first pass: the header, the columns that hold numbers and every row's field count.
Layout DelimitedTableReader::readLayout(const std::string& fileName, const RowWatcher& watcher) {
  LineReader lines(fileName);
  std::string_view line;
  if (!lines.nextContentLine(line, commentMark)) {
    throw Failure(Failure::badInput, "no data rows", fileName);
  }
  Layout layout;
  layout.separator = separatorOf(line);
  const FieldSplitter splitter(layout.separator, FieldSplitter::Quoting::csv);
  // Kept as text: the reader's buffer moves on when the second row is read.
  const std::string firstRow(line);
  layout.firstLine = lines.getLineNumber();
  std::vector<std::string_view> first;
  splitOrFail(splitter, firstRow, lines, first);

  std::vector<std::string_view> fields;
  const bool haveSecond = lines.nextContentLine(line, commentMark);
  if (haveSecond) splitOrFail(splitter, line, lines, fields);
  layout.header = isHeader(first);
  if (layout.header) {
    if (!haveSecond) throw Failure(Failure::badInput, "no data rows", fileName);
    for (const std::string_view name : first) layout.names.push_back(splitter.unquote(name));
  } else if (readCountsRow(first, haveSecond, fields, splitter, layout.countsRow)) {
    layout.header = layout.hasCountsRow = true;
    layout.names = numberedNames(fields.size() - 1);
    layout.names.push_back("class");
  } else {
    layout.names = numberedNames(first.size());
  }
  layout.numeric.assign(layout.names.size(), false);

  if (!layout.header) survey(layout, first, lines, layout.firstLine, watcher);
  if (haveSecond) survey(layout, fields, lines, lines.getLineNumber(), watcher);
  while (lines.nextContentLine(line, commentMark)) {
    splitOrFail(splitter, line, lines, fields);
    survey(layout, fields, lines, lines.getLineNumber(), watcher);
  }
  if (layout.hasCountsRow && layout.countsRow.rows != layout.dataRows) {
    throw Failure(Failure::badInput,
                  "the first row counts " + std::to_string(layout.countsRow.rows) +
                      " data rows, the table has " + std::to_string(layout.dataRows),
                  lines.where(layout.firstLine));
  }
  return layout;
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
  ColumnPlan plan(layout.names, layout.numeric, choice, splitter, fileName, classColumn);
  LineReader lines(fileName);
  if (!plan.hasCoordinates()) {
    throw Failure(Failure::badInput, "no column holds numbers", lines.where(layout.firstLine));
  }

  PointFile result = plan.emptyFile();
  result.hasCountsRow = layout.hasCountsRow;
  result.countsRow = std::move(layout.countsRow);
  result.namedColumns = layout.header && !layout.hasCountsRow;
  result.points.reserve(layout.dataRows);
  std::string_view line;
  if (layout.header) lines.nextContentLine(line, commentMark);
  std::vector<std::string_view> fields;
  while (lines.nextContentLine(line, commentMark)) {
    splitOrFail(splitter, line, lines, fields);
    plan.appendRow(fields, lines, lines.getLineNumber(), result);
  }
  if (result.points.getCount() == 0) {
    throw Failure(Failure::badInput, "no complete data rows", lines.where(layout.firstLine));
  }
  return result;
}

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
