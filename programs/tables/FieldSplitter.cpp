#include "FieldSplitter.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

size_t FieldSplitter::skipQuoted(std::string_view line, size_t at) const {
  const char quote = line[at];
  for (size_t i = at + 1; i < line.size(); ++i) {
    if (quoting == Quoting::arff && line[i] == '\\') {
      ++i;
    } else if (line[i] == quote) {
      if (quoting == Quoting::csv && i + 1 < line.size() && line[i + 1] == quote) {
        ++i;  // "" inside a quoted CSV field
      } else {
        return i + 1;
      }
    }
  }
  return std::string_view::npos;
}

bool FieldSplitter::splitUnquoted(std::string_view line,
                                  std::vector<std::string_view>& fields) const {
  // Local copies: the stores into `fields` could otherwise alias the splitter's members.
  const char split = separator;
  const bool apostropheQuotes = quoting == Quoting::arff;
  const char* fieldStart = line.data();
  const char* const end = line.data() + line.size();
  for (const char* at = fieldStart; at != end; ++at) {
    const char c = *at;
    if (c == split) {
      fields.push_back(trimmed(std::string_view(fieldStart, static_cast<size_t>(at - fieldStart))));
      fieldStart = at + 1;
    } else if (c == '"' || (apostropheQuotes && c == '\'')) {
      return false;
    }
  }
  fields.push_back(trimmed(std::string_view(fieldStart, static_cast<size_t>(end - fieldStart))));
  return true;
}

bool FieldSplitter::split(std::string_view line, std::vector<std::string_view>& fields) const {
  fields.clear();
  const bool byBlanks = separator == whitespace;
  // Most rows hold no quote at all: their fields lie between separators, found in one
  // scan of the line that gives up at the first quote.
  if (!byBlanks && splitUnquoted(line, fields)) return true;
  fields.clear();
  size_t at = 0;
  if (byBlanks) {
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at == line.size()) return true;
  }
  for (;;) {
    const size_t fieldStart = at;
    while (at < line.size() && !(byBlanks ? isBlank(line[at]) : line[at] == separator)) {
      if (isQuote(line[at])) {
        at = skipQuoted(line, at);
        if (at == std::string_view::npos) return false;
      } else {
        ++at;
      }
    }
    fields.push_back(trimmed(line.substr(fieldStart, at - fieldStart)));
    if (byBlanks) {
      while (at < line.size() && isBlank(line[at])) ++at;
      if (at == line.size()) return true;
    } else {
      if (at == line.size()) return true;
      ++at;  // the separator
    }
  }
}

std::string FieldSplitter::unquote(std::string_view field) const {
  std::string text;
  text.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (!isQuote(field[i])) {
      text += field[i];
      continue;
    }
    const char quote = field[i];
    for (++i; i < field.size(); ++i) {
      if (quoting == Quoting::arff && field[i] == '\\' && i + 1 < field.size()) {
        text += field[++i];
      } else if (field[i] == quote) {
        if (quoting == Quoting::csv && i + 1 < field.size() && field[i + 1] == quote) {
          text += field[++i];
        } else {
          break;
        }
      } else {
        text += field[i];
      }
    }
  }
  return text;
}

NumberText parseCoordinate(std::string_view field, float& value) {
  if (field.size() >= 2 && (field.front() == '"' || field.front() == '\'') &&
      field.back() == field.front()) {
    field = trimmed(field.substr(1, field.size() - 2));
  }
  // One leading '+' as formatted input accepts it, but not a second sign behind it.
  if (!field.empty() && field.front() == '+') {
    field.remove_prefix(1);
    if (!field.empty() && field.front() == '-') return NumberText::notANumber;
  }
  // Parsed straight to float, as the dataset reader does, so no double rounding.
  float number = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
  if (field.empty() || end != field.data() + field.size()) return NumberText::notANumber;
  if (error == std::errc::result_out_of_range) {
    // Too small becomes zero or a subnormal, as any reader makes of it; too large is not
    // a float at all.
    number = std::strtof(std::string(field).c_str(), nullptr);
    if (!std::isfinite(number)) return NumberText::outOfRange;
  } else if (error != std::errc()) {
    return NumberText::notANumber;
  }
  // Words such as "nan" and "inf" are no coordinates; a label column may well hold them.
  if (!std::isfinite(number)) return NumberText::notANumber;
  value = number;
  return NumberText::number;
}

std::string printable(std::string_view text) {
  constexpr size_t shown = 40;
  std::string result;
  for (size_t i = 0; i < text.size() && i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    result += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  if (text.size() > shown) result += "...";
  return result;
}
