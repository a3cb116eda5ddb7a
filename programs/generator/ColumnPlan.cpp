/*
 * Turns split rows of text into coordinates under a choice of columns fixed at construction.
 * emptyPoints makes points with the numeric columns only, and appendRow adds values in that same
 * column order. Points given to appendRow therefore have to come from emptyPoints of the same
 * plan.
 */
#include "ColumnPlan.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "Failure.h"
#include "FieldSplitter.h"

ColumnPlan::ColumnPlan(std::vector<std::string> columnNames, std::vector<bool> isNumeric)
    : names(std::move(columnNames)), numeric(std::move(isNumeric)) {
  row.reserve(names.size());
}

ExactPoints ColumnPlan::emptyPoints() const {
  std::vector<std::string> kept;
  for (size_t c = 0; c < names.size(); ++c) {
    if (numeric[c]) kept.push_back(names[c]);
  }
  return ExactPoints(std::move(kept));
}

std::vector<std::string> ColumnPlan::skippedNames() const {
  std::vector<std::string> skipped;
  for (size_t c = 0; c < names.size(); ++c) {
    if (!numeric[c]) skipped.push_back(names[c]);
  }
  return skipped;
}

bool ColumnPlan::hasNumericColumn() const {
  return std::find(numeric.begin(), numeric.end(), true) != numeric.end();
}

void ColumnPlan::appendRow(const std::vector<std::string_view>& fields, const LineReader& lines,
                           uint64_t line, ExactPoints& points) {
  if (fields.size() != names.size()) {
    throw Failure(Failure::badInput,
                  "row has " + std::to_string(fields.size()) + " fields where " +
                      std::to_string(names.size()) + " columns were expected",
                  lines.where(line));
  }
  // Object ids are unsigned 32-bit numbers from 0.
  if (points.count() == std::numeric_limits<uint32_t>::max() + uint64_t{1}) {
    // Reached once 4294967296 rows are in, with ids 0 to 4294967295; the uint64_t in the sum keeps
    // it from wrapping to 0.
    throw Failure(Failure::badInput, "more rows than object ids can number", lines.where(line));
  }
  // Values gather in `row` and reach `points` only after every numeric field has parsed, so a
  // refused field leaves no partial row behind.
  row.clear();
  for (size_t c = 0; c < fields.size(); ++c) {
    if (!numeric[c]) continue;
    float value = 0;
    const NumberText parsed = parseCoordinate(fields[c], value);
    if (parsed != NumberText::number) {
      const char* problem = parsed == NumberText::outOfRange
                                ? "number beyond the range of a 32-bit float"
                            : fields[c] == "?" ? "missing value"
                                               : "not a number";
      throw Failure(Failure::badInput,
                    std::string(problem) + " in column '" + printable(names[c]) + "': '" +
                        printable(fields[c]) + "'",
                    lines.where(line));
    }
    row.push_back(value);
  }
  points.append(row.data());
}
