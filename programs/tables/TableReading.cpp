/*
 * Turns command-line text into a TableReading and settles which format an input is read in.
 * tableReadingFrom fills in the format, the object and weight columns and the scale, and leaves
 * the coordinate list at its default; formatFor and asksForTable then answer from such fields.
 * parseColumnList splits a list on its own and touches no TableReading.
 */
#include "TableReading.h"

#include <algorithm>
#include <cctype>

#include "Failure.h"
#include "FieldSplitter.h"

namespace {

// Only `name` is lowered, so `ending` must come in lower case: "DATA.CSV" matches ".csv", but
// nothing would match ".CSV". The length check keeps the subtraction from going before the name's
// start.
bool endsWithIgnoringCase(const std::string& name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  return std::equal(
      ending.begin(), ending.end(), name.end() - static_cast<long>(ending.size()),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

TableFormat TableReading::formatFor(const std::string& name) const {
  if (formatGiven) return format;
  const bool tableName = endsWithIgnoringCase(name, ".csv") || endsWithIgnoringCase(name, ".tsv");
  return tableName ? TableFormat::automatic : TableFormat::dataset;
}

// An explicit --scale none goes unnoticed here, as it equals the default.
bool TableReading::asksForTable() const {
  return !columns.coordinates.empty() || !columns.label.empty() || !columns.weight.empty() ||
         scale != Scale::none || columns.skipIncomplete;
}

std::vector<std::string> parseColumnList(std::string_view text) {
  std::vector<std::string> columns;
  for (size_t start = 0;;) {
    // Without a further comma, find gives npos, which min turns into the text's length: "a,b"
    // gives [0, 1) and then [2, 3). A trailing comma or an empty text yields an empty name, which
    // is refused.
    const size_t comma = std::min(text.find(',', start), text.size());
    columns.emplace_back(text.substr(start, comma - start));
    if (columns.back().empty()) {
      throw Failure(
          Failure::badInput,
          "expected comma-separated column names or numbers, found '" + printable(text) + "'",
          "--columns");
    }
    if (comma == text.size()) return columns;
    start = comma + 1;
  }
}

TableReading tableReadingFrom(const CommandLine& line) {
  TableReading reading;
  if (const auto format = line.choiceValue("format", {"dataset", "points", "samples", "auto"})) {
    // Kept in the order of the choices above, because the choice's position is the index here.
    constexpr TableFormat formats[] = {TableFormat::dataset, TableFormat::points,
                                       TableFormat::samples, TableFormat::automatic};
    reading.format = formats[*format];
    // Set even for the default value, so that --format dataset also holds for a name ending in
    // .csv.
    reading.formatGiven = true;
  }
  reading.columns.label = line.nonEmptyText("object-column").value_or("");
  reading.columns.labelOption = "--object-column";
  reading.columns.labelRole = "object";
  reading.columns.weight = line.nonEmptyText("weight-column").value_or("");
  if (const auto scale = line.choiceValue("scale", {"none", "minmax", "zscore"})) {
    reading.scale = *scale == 0 ? Scale::none : *scale == 1 ? Scale::minmax : Scale::zscore;
  }
  return reading;
}
