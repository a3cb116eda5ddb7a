#include "ResultLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace {
// Longest %g form with six significant digits: sign, six digits, point, "e-308".
constexpr size_t longestNumber = 32;
}  // namespace

ResultLine::ResultLine() {
  line.reserve(256);
}

ResultLine& ResultLine::number(uint64_t value) {
  char digits[longestNumber];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  line.append(digits, end);
  return *this;
}

ResultLine& ResultLine::number(double value) {
  char digits[longestNumber];
  if (std::isfinite(value)) {
    // to_chars with a precision is specified as printf's conversion with that precision.
    const auto end =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6).ptr;
    line.append(digits, end);
  } else {
    const int length = std::snprintf(digits, sizeof digits, "%g", value);
    line.append(digits, static_cast<size_t>(length));
  }
  return *this;
}

void ResultLine::writeTo(std::ostream& out) {
  line.push_back('\n');
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  line.clear();
}
