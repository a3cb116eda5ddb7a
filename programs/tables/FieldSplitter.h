#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a line of a table into its fields. Fields are separated by one separator
// character (blanks and tabs around it are not part of a field) or, with `whitespace`,
// by runs of blanks and tabs. A quote character opens a quoted field in which separators
// do not split: in CSV style only '"' quotes and "" stands for one quote; in ARFF style
// both '"' and '\'' quote and a backslash escapes the next character.
class FieldSplitter {
 public:
  static constexpr char whitespace = '\0';
  enum class Quoting { csv, arff };

  FieldSplitter(char separator, Quoting quoting) : separator(separator), quoting(quoting) {}

  // The fields as views into `line`, quotes included; false on an unterminated quote.
  // `fields` keeps its capacity from call to call.
  bool split(std::string_view line, std::vector<std::string_view>& fields) const;
  // A field's text with its quotes and escapes resolved.
  std::string unquote(std::string_view field) const;

 private:
  bool isQuote(char c) const { return c == '"' || (quoting == Quoting::arff && c == '\''); }
  // The fields of a line split at every separator; false, at the first quote, for a line
  // that has one.
  bool splitUnquoted(std::string_view line, std::vector<std::string_view>& fields) const;
  // Position just past the quoted part that starts at `at`, or npos when it is not closed.
  size_t skipQuoted(std::string_view line, size_t at) const;

  char separator;
  Quoting quoting;
};

// Blanks and tabs, which surround fields and ARFF keywords alike.
inline bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
inline std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A field as a coordinate: a finite decimal number (optionally quoted, optionally with a
// leading '+') whose value also fits a 32-bit float.
enum class NumberText { number, notANumber, outOfRange };
NumberText parseCoordinate(std::string_view field, float& value);
// An empty field or '?' stands for a value that was not recorded.
inline bool isMissingValue(std::string_view field) {
  return field.empty() || field == "?";
}

// A short printable rendering of a name or field for messages: control characters and
// bytes outside ASCII shown as '?', long text cut.
std::string printable(std::string_view text);
