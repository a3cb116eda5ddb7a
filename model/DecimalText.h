#pragma once

#include <charconv>
#include <cstdint>
#include <type_traits>

// Reads [first, last) as std::from_chars reads a float or double (general format), with
// the same result and the same value bit for bit, but sooner for the numbers data files
// hold most: a plain decimal such as -1.5268 or 0.136988, of at most 7 digits for a float
// (15 for a double) and no exponent. Its digits as a whole number and the power of ten
// that divides them are then both exact in the type, so one division, rounded to the
// nearest as every arithmetic operation is, gives the nearest value to the decimal: the
// value from_chars gives. Anything else is left to from_chars.
template <typename Real>
std::from_chars_result parseDecimal(const char* first, const char* last, Real& value) {
  static_assert(std::is_same_v<Real, float> || std::is_same_v<Real, double>);
  constexpr bool isFloat = std::is_same_v<Real, float>;
  // Below 10^7 < 2^24 (10^15 < 2^53), and 10^10 = 2^10 5^10 with 5^10 < 2^24 (5^22 < 2^53).
  constexpr int mostDigits = isFloat ? 7 : 15;
  static constexpr Real powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* at = first;
  const bool negative = at != last && *at == '-';
  if (negative) ++at;
  uint64_t whole = 0;
  int digits = 0;
  for (; at != last && static_cast<unsigned char>(*at - '0') < 10; ++at, ++digits) {
    whole = whole * 10 + static_cast<uint64_t>(*at - '0');
  }
  int fractionDigits = 0;
  if (at != last && *at == '.') {
    for (++at; at != last && static_cast<unsigned char>(*at - '0') < 10; ++at, ++fractionDigits) {
      whole = whole * 10 + static_cast<uint64_t>(*at - '0');
    }
    digits += fractionDigits;
  }
  if (at != last || digits == 0 || digits > mostDigits) return std::from_chars(first, last, value);
  Real result = static_cast<Real>(whole);
  if (fractionDigits > 0) result /= powersOfTen[fractionDigits];
  value = negative ? -result : result;
  return {last, std::errc()};
}
