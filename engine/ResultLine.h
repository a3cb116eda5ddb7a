#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

// One line of the result file, built in a reused buffer and handed to the stream whole.
// Numbers come out exactly as the stream's default formatting writes them (integers in
// decimal, floating-point values as printf's %g with six significant digits), without
// the cost of a formatted insertion per number.
class ResultLine {
 public:
  ResultLine();

  ResultLine& number(uint64_t value);
  // A coordinate (float) is written as the double it widens to, as the stream does.
  ResultLine& number(double value);
  ResultLine& text(char c) {
    *room(1) = c;
    ++used;
    return *this;
  }
  // Ends the line with a newline, writes it and starts the next one.
  void writeTo(std::ostream& out);
  // Ends the line and keeps it, so that many lines go out in one write (writeKeptTo).
  void keepLine() { text('\n'); }
  void writeKeptTo(std::ostream& out);

 private:
  // Numbers are written straight into the line, so each asks for room for the longest.
  char* room(size_t bytes) {
    if (capacity - used < bytes) grow(bytes);
    return buffer.get() + used;
  }
  void grow(size_t bytes);

  std::unique_ptr<char[]> buffer;
  size_t used = 0;
  size_t capacity = 0;
  // The last floating-point value written and its text: probabilities repeat from one
  // sample to the next, and their text is then copied rather than worked out again.
  uint64_t repeatedBits = 0;
  size_t repeatedLength = 0;
  char repeatedText[32];
};
