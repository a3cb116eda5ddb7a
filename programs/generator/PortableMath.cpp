#include "PortableMath.h"

#include <cmath>

namespace {

// ln 2 split so that exponent * ln2High is exact for every double's exponent.
constexpr double ln2High = 0x1.62e42feep-1;
constexpr double ln2Low = 0x1.a39ef35793c76p-33;
constexpr double sqrtHalf = 0x1.6a09e667f3bcdp-1;

// log(1 + f) = 2 atanh(s) with s = f / (2 + f) = 2 (s + s^3/3 + s^5/5 + ...). For the
// reduced range |s| <= 0.172, so s^2 <= 0.0295 and twelve terms reach below 2^-60.
double logOfReduced(double f) {
  const double s = f / (2 + f);
  const double z = s * s;
  double series = 2.0 / 25;
  for (int k = 11; k >= 1; --k) series = series * z + 2.0 / (2 * k + 1);
  // f - 2s = s f, so log(1 + f) = f - s (f - z series) without rounding 2s first.
  return f - s * (f - z * series);
}

}  // namespace

double portableLog(double x) {
  int exponent = 0;
  double mantissa = std::frexp(x, &exponent);  // exact: x = mantissa * 2^exponent
  if (mantissa < sqrtHalf) {
    mantissa *= 2;
    --exponent;
  }
  const double e = exponent;
  // mantissa - 1 is exact in [sqrt(1/2), sqrt(2)).
  return e * ln2High + (logOfReduced(mantissa - 1) + e * ln2Low);
}
