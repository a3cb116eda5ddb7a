/*
 * Reads an ARFF file into points in two stages over one LineReader. The declarations up to @data
 * give a name and a numeric flag for each attribute, and from these a ColumnPlan is built that
 * decides which columns are used. The data rows that follow are split at commas and handed to the
 * plan, which checks and appends them. Both stages report faults with the reader's current
 * position, so they must run in file order.
 */
#include "ArffReader.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "ColumnPlan.h"
#include "Failure.h"
#include "FieldSplitter.h"
#include "LineReader.h"

namespace {

constexpr char commentMark = '%';

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Keywords are matched in any case and must stand alone: "@database" is not "@data".
bool startsWithWord(std::string_view text, std::string_view lowerWord) {
  // Only the text is folded to lower case, so the word must be passed in lower case already.
  return text.size() >= lowerWord.size() &&
         lowerCase(text.substr(0, lowerWord.size())) == lowerWord &&
         (text.size() == lowerWord.size() || isBlank(text[lowerWord.size()]));
}

// Splits what follows "@attribute" into the name (quotes resolved) and the type, which
// it returns.
std::string_view splitAttribute(std::string_view rest, const FieldSplitter& splitter,
                                const LineReader& lines, std::string& name) {
  rest = trimmed(rest);
  size_t end = 0;
  if (!rest.empty() && (rest[0] == '\'' || rest[0] == '"')) {
    const char quote = rest[0];
    for (end = 1; end < rest.size() && rest[end] != quote; ++end) {
      // A backslash hides the character after it, so the name 'it\'s' ends at its last quote and
      // not at the inner one.
      if (rest[end] == '\\') ++end;
    }
    // This also catches a backslash at the very end, which pushes the position past the text.
    if (end >= rest.size()) {
      throw Failure(Failure::badInput, "attribute name without its closing quote", lines.where());
    }
    // Steps over the closing quote, so that unquote receives the name with both its quotes.
    ++end;
  } else {
    while (end < rest.size() && !isBlank(rest[end]) && rest[end] != '{') ++end;
  }
  name = splitter.unquote(rest.substr(0, end));
  return trimmed(rest.substr(end));
}

// True for a numeric attribute, false for one that is skipped; a Failure for one that
// cannot be read.
bool isNumericType(std::string_view type, const LineReader& lines) {
  if (type.empty()) throw Failure(Failure::badInput, "attribute without a type", lines.where());
  if (type[0] == '{') return false;  // nominal
  // Only the first word counts, so a date attribute followed by a format is still recognised as a
  // date.
  const std::string word = lowerCase(type.substr(0, type.find_first_of(" \t")));
  if (word == "numeric" || word == "real" || word == "integer") return true;
  if (word == "string" || word == "date") return false;
  if (word == "relational") {
    throw Failure(Failure::badInput, "relational attributes are not supported", lines.where());
  }
  throw Failure(Failure::badInput, "unknown attribute type '" + printable(type) + "'",
                lines.where());
}

// Reads the declarations up to @data into the plan's names and kinds.
void readDeclarations(LineReader& lines, const FieldSplitter& splitter,
                      std::vector<std::string>& names, std::vector<bool>& numeric) {
  std::string_view line;
  while (lines.nextContentLine(line, commentMark)) {
    line = trimmed(line);
    // Returning here leaves the reader just behind @data, where the caller goes on with the first
    // row.
    if (startsWithWord(line, "@data")) return;
    if (startsWithWord(line, "@relation")) continue;
    if (!startsWithWord(line, "@attribute")) {
      throw Failure(Failure::badInput,
                    "expected @relation, @attribute or @data, found '" + printable(line) + "'",
                    lines.where());
    }
    std::string name;
    const std::string_view type =
        splitAttribute(line.substr(std::string_view("@attribute").size()), splitter, lines, name);
    if (name.empty()) throw Failure(Failure::badInput, "attribute without a name", lines.where());
    // Both lists grow by one entry per attribute, so an index means the same column in each.
    numeric.push_back(isNumericType(type, lines));
    names.push_back(std::move(name));
  }
  throw Failure(Failure::badInput, "no @data section", lines.getFileName());
}

}  // namespace

PointFile ArffReader::read(const std::string& fileName, const ColumnChoice& choice) {
  LineReader lines(fileName);
  const FieldSplitter splitter(',', FieldSplitter::Quoting::arff);
  std::vector<std::string> names;
  std::vector<bool> numeric;
  readDeclarations(lines, splitter, names, numeric);
  // Kept because the reader moves on, while faults of the data section as a whole are reported at
  // the @data line.
  const uint64_t dataLine = lines.getLineNumber();
  ColumnPlan plan(std::move(names), std::move(numeric), choice, splitter, fileName);
  if (!plan.hasCoordinates()) {
    throw Failure(Failure::badInput, "no numeric attribute", lines.where(dataLine));
  }

  PointFile result = plan.emptyFile();
  std::vector<std::string_view> fields;
  std::string_view line;
  while (lines.nextContentLine(line, commentMark)) {
    // Taking the first character relies on nextContentLine never returning a blank line.
    if (trimmed(line).front() == '{') {
      throw Failure(Failure::badInput, "sparse data rows are not supported", lines.where());
    }
    if (!splitter.split(line, fields)) {
      throw Failure(Failure::badInput, "quoted value without its closing quote", lines.where());
    }
    plan.appendRow(fields, lines, lines.getLineNumber(), result);
  }
  // Rows left out as incomplete are counted apart, so a file in which every row was skipped is
  // told from one without rows.
  if (result.points.getCount() == 0) {
    throw Failure(Failure::badInput,
                  result.incompleteRows == 0 ? "no data rows" : "no complete data rows",
                  lines.where(dataLine));
  }
  return result;
}
