#include "ObjectDistance.h"

#include <algorithm>
#include <cmath>
#include <utility>

double ObjectDistance::operator()(uint32_t a, uint32_t b) const {
  if (a == b) return 0.0;
  // One order for both directions, so that the value is the same bit for bit.
  if (b < a) std::swap(a, b);
  return kind == ObjectDistanceKind::expected ? expectedDistance(a, b)
                                              : expectedSquaredDistance(a, b);
}

double ObjectDistance::expectedDistance(uint32_t a, uint32_t b) const {
  const uint32_t dimension = objects.getDimension();
  const uint64_t firstA = objects.firstSampleOf(a);
  const uint64_t firstB = objects.firstSampleOf(b);
  const uint32_t countA = objects.samplesOf(a);
  const uint32_t countB = objects.samplesOf(b);
  // The distances to a run of b's samples are independent of each other and worked out
  // side by side; they are then summed one after the other, in sample order.
  constexpr uint32_t run = 16;
  double distances[run];
  double total = 0.0;
  for (uint32_t s = 0; s < countA; ++s) {
    const float* x = objects.sample(firstA + s);
    double inner = 0.0;
    for (uint32_t from = 0; from < countB; from += run) {
      const uint32_t length = std::min(run, countB - from);
      const float* y = objects.sample(firstB + from);
      for (uint32_t t = 0; t < length; ++t) distances[t] = 0.0;
      for (uint32_t l = 0; l < dimension; ++l) {
        const double xl = x[l];
        for (uint32_t t = 0; t < length; ++t) {
          const double d = xl - static_cast<double>(y[size_t{t} * dimension + l]);
          distances[t] = distances[t] + d * d;
        }
      }
      for (uint32_t t = 0; t < length; ++t) distances[t] = std::sqrt(distances[t]);
      for (uint32_t t = 0; t < length; ++t) {
        inner = inner + objects.weight(firstB + from + t) * distances[t];
      }
    }
    total = total + objects.weight(firstA + s) * inner;
  }
  return total;
}

double ObjectDistance::expectedSquaredDistance(uint32_t a, uint32_t b) const {
  const uint32_t dimension = objects.getDimension();
  const double* x = objects.expectedPoint(a);
  const double* y = objects.expectedPoint(b);
  double squared = 0.0;
  for (uint32_t l = 0; l < dimension; ++l) {
    const double d = x[l] - y[l];
    squared = squared + d * d;
  }
  return squared + objects.spread(a) + objects.spread(b);
}
