#include "ResultLine.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <utility>

namespace {
// Longest %g form with six significant digits: sign, six digits, point, "e-308".
constexpr size_t longestNumber = 32;

// Powers of ten that doubles hold exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int largestExactPower = 22;

// x (positive, finite) times 10^(5 - exponent), correctly rounded once; false when the
// power is not exact in double.
bool scaleToSixDigits(double x, int exponent, double& scaled) {
  const int shift = 5 - exponent;
  if (shift >= 0 && shift <= largestExactPower) {
    scaled = x * exactPowersOfTen[shift];
    return true;
  }
  if (shift < 0 && -shift <= largestExactPower) {
    scaled = x / exactPowersOfTen[-shift];
    return true;
  }
  return false;
}

// printf's %g with six significant digits for the common case, written at `out`; nullptr
// where it cannot be sure of the digits (a value this close to halfway between two
// six-digit numbers, or out of the range of exact powers), which the exact conversion
// then handles. The one rounding of the scaling is below 2^-53 of a number under 10^7,
// so a fraction farther than 10^-8 from one half rounds the same as the exact value.
char* sixSignificantDigits(double value, char* out) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
  // Zero, subnormal numbers, infinities and NaN take the exact conversion.
  if (biasedExponent == 0 || biasedExponent == 0x7ff) return nullptr;
  const bool negative = (bits >> 63) != 0;
  const double x = std::bit_cast<double>(bits & ~(uint64_t{1} << 63));
  // 10^exponent <= x < 10^(exponent + 1): floor(binary exponent x log10(2)) is at most one
  // too small, which the scaled value's size corrects.
  int exponent = ((biasedExponent - 1023) * 78913) >> 18;
  double scaled;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 3 || !scaleToSixDigits(x, exponent, scaled)) return nullptr;
    // The choice of exponent is a rounding, too.
    if (std::fabs(scaled - 99999.5) <= 1e-7 || std::fabs(scaled - 999999.5) <= 1e-7) return nullptr;
    if (scaled < 99999.5) {
      --exponent;
    } else if (scaled >= 999999.5) {
      ++exponent;
    } else {
      break;
    }
  }
  const uint32_t whole = static_cast<uint32_t>(scaled);
  const double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) <= 1e-8) return nullptr;
  uint32_t digits = whole + (fraction > 0.5 ? 1 : 0);
  if (digits == 1000000) {
    digits = 100000;
    ++exponent;
  }
  char text[6];
  for (int i = 5; i >= 0; --i, digits /= 10) text[i] = static_cast<char>('0' + digits % 10);
  int significant = 6;
  while (significant > 1 && text[significant - 1] == '0') --significant;

  if (negative) *out++ = '-';
  if (exponent < -4 || exponent >= 6) {
    *out++ = text[0];
    if (significant > 1) {
      *out++ = '.';
      for (int i = 1; i < significant; ++i) *out++ = text[i];
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    *out++ = static_cast<char>('0' + magnitude / 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
  } else if (exponent >= 0) {
    for (int i = 0; i <= exponent; ++i) *out++ = text[i];
    if (significant > exponent + 1) {
      *out++ = '.';
      for (int i = exponent + 1; i < significant; ++i) *out++ = text[i];
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > exponent; --i) *out++ = '0';
    for (int i = 0; i < significant; ++i) *out++ = text[i];
  }
  return out;
}

}  // namespace

ResultLine::ResultLine() {
  grow(256);
}

void ResultLine::grow(size_t bytes) {
  const size_t wanted = std::max(capacity * 2, used + bytes);
  std::unique_ptr<char[]> larger(new char[wanted]);
  if (used > 0) std::memcpy(larger.get(), buffer.get(), used);
  buffer = std::move(larger);
  capacity = wanted;
}

ResultLine& ResultLine::number(uint64_t value) {
  char* start = room(longestNumber);
  used += static_cast<size_t>(std::to_chars(start, start + longestNumber, value).ptr - start);
  return *this;
}

ResultLine& ResultLine::number(double value) {
  char* start = room(longestNumber);
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  // Copies of the whole room rather than of the text's length: a fixed size is two vector
  // moves, where a variable one calls the library for every number of the file.
  if (repeatedLength > 0 && bits == repeatedBits) {
    std::memcpy(start, repeatedText, sizeof repeatedText);
    used += repeatedLength;
    return *this;
  }
  char* end = sixSignificantDigits(value, start);
  if (end == nullptr && std::isfinite(value)) {
    // to_chars with a precision is specified as printf's conversion with that precision.
    end = std::to_chars(start, start + longestNumber, value, std::chars_format::general, 6).ptr;
  } else if (end == nullptr) {
    end = start + std::snprintf(start, longestNumber, "%g", value);
  }
  const size_t length = static_cast<size_t>(end - start);
  static_assert(sizeof repeatedText == longestNumber);
  std::memcpy(repeatedText, start, sizeof repeatedText);
  repeatedBits = bits;
  repeatedLength = length;
  used += length;
  return *this;
}

void ResultLine::writeTo(std::ostream& out) {
  text('\n');
  out.write(buffer.get(), static_cast<std::streamsize>(used));
  used = 0;
}

void ResultLine::writeKeptTo(std::ostream& out) {
  out.write(buffer.get(), static_cast<std::streamsize>(used));
  used = 0;
}
