#include "FieldSplitter.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DecimalText.h"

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

namespace {

// The bytes of `word` equal to the byte `pattern` repeats, each flagged by its high bit;
// a flag above a true one may be false, so only the lowest one counts.
uint64_t bytesEqual(uint64_t word, uint64_t pattern) {
  constexpr uint64_t ones = 0x0101010101010101;
  const uint64_t x = word ^ pattern;
  return (x - ones) & ~x & (ones << 7);
}

uint64_t repeated(char c) {
  return 0x0101010101010101 * static_cast<unsigned char>(c);
}

}  // namespace

bool FieldSplitter::splitUnquoted(std::string_view line,
                                  std::vector<std::string_view>& fields) const {
  // Local copies: the stores into `fields` could otherwise alias the splitter's members.
  const char split = separator;
  const bool apostropheQuotes = quoting == Quoting::arff;
  const auto stops = [&](char c) {
    return c == split || c == '"' || (apostropheQuotes && c == '\'');
  };
  const uint64_t separators = repeated(split);
  const uint64_t doubleQuotes = repeated('"');
  const uint64_t apostrophes = repeated(apostropheQuotes ? '\'' : '"');
  const char* fieldStart = line.data();
  const char* const end = line.data() + line.size();
  for (const char* at = fieldStart;;) {
    // The next separator or quote: eight bytes at a time, then one at a time.
    const char* found = end;
    if constexpr (std::endian::native == std::endian::little) {
      for (; end - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        const uint64_t hits = bytesEqual(word, separators) | bytesEqual(word, doubleQuotes) |
                              bytesEqual(word, apostrophes);
        if (hits != 0) {
          found = at + std::countr_zero(hits) / 8;
          break;
        }
      }
    }
    if (found == end) {
      while (at != end && !stops(*at)) ++at;
      found = at;
    }
    if (found == end) break;
    if (*found != split) return false;
    fields.push_back(
        trimmed(std::string_view(fieldStart, static_cast<size_t>(found - fieldStart))));
    fieldStart = at = found + 1;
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
  const auto [end, error] = parseDecimal(field.data(), field.data() + field.size(), number);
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
