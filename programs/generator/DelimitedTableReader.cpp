#include "DelimitedTableReader.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "ColumnPlan.h"
#include "Failure.h"
#include "FieldSplitter.h"
#include "LineReader.h"

namespace {

constexpr char commentMark = '#';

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

void splitOrFail(const FieldSplitter& splitter, std::string_view line, const LineReader& lines,
                 std::vector<std::string_view>& fields) {
  if (!splitter.split(line, fields)) {
    throw Failure(Failure::badInput, "quoted field without its closing quote", lines.where());
  }
}

// The first row names the columns when it has text where the row after it has a
// number; a file of one row is a header only when none of its fields is a number.
bool isHeader(const std::vector<std::string_view>& first, bool haveSecond,
              const std::vector<std::string_view>& second) {
  bool anyNumeric = false;
  for (size_t c = 0; c < first.size(); ++c) {
    const bool numeric = looksNumeric(first[c]);
    anyNumeric = anyNumeric || numeric;
    if (haveSecond && !numeric && c < second.size() && looksNumeric(second[c])) return true;
  }
  return !haveSecond && !anyNumeric;
}

}  // namespace

PointFile DelimitedTableReader::read(const std::string& fileName) {
  LineReader lines(fileName);
  std::string_view line;
  if (!lines.nextContentLine(line, commentMark)) {
    throw Failure(Failure::badInput, "no data rows", fileName);
  }
  const FieldSplitter splitter(separatorOf(line), FieldSplitter::Quoting::csv);
  // Kept as text: the reader's buffer moves on when the second row is read.
  const std::string firstRow(line);
  const uint64_t firstLine = lines.lineNumber();
  std::vector<std::string_view> first;
  splitOrFail(splitter, firstRow, lines, first);

  std::vector<std::string_view> fields;
  const bool haveSecond = lines.nextContentLine(line, commentMark);
  if (haveSecond) splitOrFail(splitter, line, lines, fields);
  const bool header = isHeader(first, haveSecond, fields);
  if (header && !haveSecond) throw Failure(Failure::badInput, "no data rows", fileName);

  // The first data row decides which columns hold coordinates.
  const std::vector<std::string_view>& firstData = header ? fields : first;
  std::vector<std::string> names;
  std::vector<bool> numeric;
  for (size_t c = 0; c < first.size(); ++c) {
    names.push_back(header ? splitter.unquote(first[c]) : "column " + std::to_string(c + 1));
    numeric.push_back(c < firstData.size() && looksNumeric(firstData[c]));
  }
  ColumnPlan plan(std::move(names), std::move(numeric));
  if (!plan.hasNumericColumn()) {
    throw Failure(Failure::badInput, "no column holds numbers", lines.where(firstLine));
  }

  PointFile result{plan.emptyPoints(), plan.skippedNames()};
  if (!header) plan.appendRow(first, lines, firstLine, result.points);
  if (haveSecond) plan.appendRow(fields, lines, lines.lineNumber(), result.points);
  while (lines.nextContentLine(line, commentMark)) {
    splitOrFail(splitter, line, lines, fields);
    plan.appendRow(fields, lines, lines.lineNumber(), result.points);
  }
  return result;
}
