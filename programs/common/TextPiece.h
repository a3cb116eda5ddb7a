#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <utility>

// Text formatted as OutputFile formats it (put, and putNumber's shortest form that reads
// back to the same value), kept in memory: a process's piece of an output that another
// process writes.
class TextPiece {
 public:
  void put(std::string_view part) { text += part; }
  void put(char c) { text += c; }
  template <typename Number>
  void putNumber(Number value) {
    char digits[longestNumber];
    const auto result = std::to_chars(digits, digits + longestNumber, value);
    text.append(digits, result.ptr);
  }
  std::string take() { return std::move(text); }

 private:
  // As OutputFile's: longer than any shortest-form float, double or 64-bit integer.
  static constexpr size_t longestNumber = 32;
  std::string text;
};
