/*
 * Turns pairs of uniform draws into normal deviates; the engine advances only on calls that find
 * no spare.
 */
#include "RandomSource.h"

#include <cmath>

#include "PortableMath.h"

double RandomSource::gaussian() {
  if (hasSpare) {
    hasSpare = false;
    return spare;
  }
  double u, v, s;
  do {
    u = 2 * engine.nextUnit() - 1;
    v = 2 * engine.nextUnit() - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);
  // The loop leaves s strictly between 0 and 1, so the value under the root is positive.
  const double factor = std::sqrt(-2 * portableLog(s) / s);
  spare = v * factor;
  hasSpare = true;
  return u * factor;
}
