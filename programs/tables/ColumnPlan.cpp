/*
 * Decides which columns of a table serve as coordinates, label and weight, and turns split rows
 * into points by that decision. The constructor resolves label and weight first, because the
 * choice of coordinates has to exclude them. A reader then takes an empty PointFile from the plan
 * and passes it back with each row. Rows are parsed into one buffer that is reused, and reach the
 * file only when complete, so points, weights and labels keep the same index.
 */
#include "ColumnPlan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "DecimalText.h"
#include "Failure.h"

namespace {

// The whole text must be digits that fit 64 bits. "12" is a number, while "2x", "-1", "+3" and a
// value that overflows are treated as names.
bool isColumnNumber(const std::string& text, uint64_t& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return !text.empty() && text.front() != '-' && error == std::errc() &&
         end == text.data() + text.size();
}

// A sample's probability, as the dataset format reads one: a finite double, here also
// at least 0 (a weight of 0 is a sample that counts for nothing).
bool parseWeight(std::string_view field, double& value) {
  // Only a matching pair of double quotes is removed; the sign and number checks then see the bare
  // text.
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = field.substr(1, field.size() - 2);
  }
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  const auto [end, error] = parseDecimal(field.data(), field.data() + field.size(), value);
  // The end must be reached, so trailing text such as in "0.5x" is refused, and isfinite keeps out
  // infinities and NaN. A negative zero passes here and is turned into 0 by parseRow.
  return !field.empty() && error == std::errc() && end == field.data() + field.size() &&
         std::isfinite(value) && value >= 0;
}

}  // namespace

ColumnPlan::ColumnPlan(std::vector<std::string> columnNames, std::vector<bool> isNumeric,
                       const ColumnChoice& choice, const FieldSplitter& fieldSplitter,
                       const std::string& fileName, size_t classColumn)
    : names(std::move(columnNames)),
      numeric(std::move(isNumeric)),
      skipIncomplete(choice.skipIncomplete),
      chosen(!choice.coordinates.empty()),
      classColumn(classColumn),
      labelRole(choice.labelRole),
      splitter(fieldSplitter) {
  if (!choice.label.empty()) label = resolve(choice.label, choice.labelOption, fileName);
  if (!choice.weight.empty()) {
    weight = resolve(choice.weight, "--weight-column", fileName);
    // resolve returns a real column or throws, so the two can only be equal when both options name
    // the same column.
    if (weight == label) {
      throw Failure(Failure::badInput,
                    "--weight-column: column '" + printable(names[weight]) + "' is also " +
                        choice.labelOption,
                    fileName);
    }
  }
  chooseCoordinates(choice, fileName);
  row.reserve(coordinates.size());
}

// Numbers are tried first and never fall back to names: among x, y and z, "2" gives index 1, and
// "0" or "4" gives noColumn even if a column bore that name. Of several columns with the same name
// the first is found.
size_t ColumnPlan::findColumn(const std::vector<std::string>& names, const std::string& column) {
  uint64_t number = 0;
  if (isColumnNumber(column, number)) {
    return number >= 1 && number <= names.size() ? static_cast<size_t>(number - 1) : noColumn;
  }
  const auto named = std::find(names.begin(), names.end(), column);
  return named == names.end() ? noColumn : static_cast<size_t>(named - names.begin());
}

size_t ColumnPlan::resolve(const std::string& column, const char* option,
                           const std::string& fileName) const {
  if (const size_t found = findColumn(names, column); found != noColumn) return found;
  uint64_t number = 0;
  if (isColumnNumber(column, number)) {
    throw Failure(Failure::badInput,
                  std::string(option) + ": no column " + column + " in a table of " +
                      std::to_string(names.size()) + " columns",
                  fileName);
  }
  throw Failure(Failure::badInput,
                std::string(option) + ": no column named '" + printable(column) + "'", fileName);
}

void ColumnPlan::chooseCoordinates(const ColumnChoice& choice, const std::string& fileName) {
  // Without named columns, the candidates are taken in file order. The list may stay empty, which
  // the caller has to test with hasCoordinates.
  if (!chosen) {
    for (size_t c = 0; c < names.size(); ++c) {
      if (isCoordinateCandidate(c)) coordinates.push_back(c);
    }
    return;
  }
  for (const std::string& column : choice.coordinates) {
    const size_t c = resolve(column, "--columns", fileName);
    const std::string shown = "column '" + printable(names[c]) + "'";
    if (c == label) {
      throw Failure(Failure::badInput, "--columns: " + shown + " is the " + labelRole + " column",
                    fileName);
    }
    if (c == weight) {
      throw Failure(Failure::badInput, "--columns: " + shown + " is the weight column", fileName);
    }
    if (!numeric[c]) {
      throw Failure(Failure::badInput, "--columns: " + shown + " holds no numbers", fileName);
    }
    // Indexes are compared, not texts, so naming one column by number and again by name also
    // counts as choosing it twice.
    if (std::find(coordinates.begin(), coordinates.end(), c) != coordinates.end()) {
      throw Failure(Failure::badInput, "--columns: " + shown + " is chosen twice", fileName);
    }
    coordinates.push_back(c);
  }
}

PointFile ColumnPlan::emptyFile() const {
  std::vector<std::string> kept;
  // The names follow the order of the coordinates, which is also the order in which parseRow fills
  // the row.
  for (const size_t c : coordinates) kept.push_back(names[c]);
  PointFile file{ExactPoints(std::move(kept)), {}, {}, {}, {}, false, 0, false, {}};
  for (const size_t c : skippedColumns()) file.skippedColumns.push_back(names[c]);
  if (label != noColumn) file.labelColumn = names[label];
  return file;
}

std::vector<size_t> ColumnPlan::skippedColumns() const {
  std::vector<size_t> skipped;
  // When the coordinates were named, the loop does not run and no column is reported as skipped.
  // Otherwise a non-numeric column is listed unless it has a role of its own.
  for (size_t c = 0; c < names.size() && !chosen; ++c) {
    if (!numeric[c] && c != label && c != weight && c != classColumn) skipped.push_back(c);
  }
  return skipped;
}

void ColumnPlan::checkFieldCount(size_t fields, size_t columns, const LineReader& lines,
                                 uint64_t line) {
  if (fields != columns) {
    throw Failure(Failure::badInput,
                  "row has " + std::to_string(fields) + " fields where " + std::to_string(columns) +
                      " columns were expected",
                  lines.where(line));
  }
}

void ColumnPlan::appendRow(const std::vector<std::string_view>& fields, const LineReader& lines,
                           uint64_t line, PointFile& file) {
  // Object ids are unsigned 32-bit numbers from 0.
  if (file.points.getCount() == std::numeric_limits<uint32_t>::max() + uint64_t{1}) {
    // A row with the wrong number of fields is reported as such, even when it is also one row too
    // many.
    checkFieldCount(fields.size(), names.size(), lines, line);
    throw Failure(Failure::badInput, "more rows than object ids can number", lines.where(line));
  }
  double rowWeight = 0;
  // An incomplete row is counted and adds nothing to the lists, so they stay in step.
  if (!parseRow(fields, lines, line, rowWeight)) {
    ++file.incompleteRows;
    return;
  }
  file.points.append(row.data());
  if (weight != noColumn) file.weights.push_back(rowWeight);
  if (label != noColumn) file.labels.push_back(splitter.unquote(fields[label]));
}

bool ColumnPlan::parseRow(const std::vector<std::string_view>& fields, const LineReader& lines,
                          uint64_t line, double& rowWeight) {
  // Must come first, because the fields are indexed by column number below without another check.
  checkFieldCount(fields.size(), names.size(), lines, line);
  // Always throws, so the code after a call to it runs only for values that passed.
  const auto fail = [&](const char* problem, size_t c) {
    std::string what = std::string(problem) + " in column '" + printable(names[c]) + "': '" +
                       printable(fields[c]) + "'";
    if (isMissingValue(fields[c])) what += " (--skip-incomplete leaves such rows out)";
    throw Failure(Failure::badInput, what, lines.where(line));
  };
  // A missing value is refused where it stands, or, when such rows are skipped, only
  // after the rest of the row has been checked: a bad value is an error in any row.
  bool incomplete = false;
  row.clear();
  for (const size_t c : coordinates) {
    float value = 0;
    if (isMissingValue(fields[c])) {
      if (!skipIncomplete) fail("missing value", c);
      // With skipping on, the row "1,?,abc" of three coordinates is marked here and still refused
      // at abc, while "1,?,3" is merely left out.
      incomplete = true;
    } else if (const NumberText parsed = parseCoordinate(fields[c], value);
               parsed != NumberText::number) {
      fail(parsed == NumberText::outOfRange ? "number beyond the range of a 32-bit float"
                                            : "not a number",
           c);
    }
    // A missing value is stored as 0 to keep the row at full length; the row is discarded later.
    row.push_back(value);
  }
  if (label != noColumn && isMissingValue(fields[label])) {
    if (!skipIncomplete) fail("missing value", label);
    incomplete = true;
  }
  // Set here because the weight is not parsed when there is no weight column or its value is
  // missing.
  rowWeight = 0;
  if (weight != noColumn) {
    if (isMissingValue(fields[weight])) {
      if (!skipIncomplete) fail("missing value", weight);
      incomplete = true;
    } else if (!parseWeight(fields[weight], rowWeight)) {
      fail("not a finite weight of at least 0", weight);
    }
    if (rowWeight == 0) rowWeight = 0;  // -0 is written as 0
  }
  return !incomplete;
}
