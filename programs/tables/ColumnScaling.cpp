/*
 * Rescales the coordinates in place, one column at a time: a pass or two over the column yield its
 * origin and unit, then every value becomes (value - origin) / unit. A column's statistics must be
 * complete before its first value is overwritten, since both use the same storage.
 */
#include "ColumnScaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The value that becomes 0 and the one that becomes 1 above it.
struct Affine {
  double origin = 0;
  double unit = 0;  // 0: a constant column
};

Affine minMaxOf(const ExactPoints& points, uint32_t column) {
  // Row 0 seeds both ends, so there must be at least one row, which scaleColumns ensures by
  // returning early.
  double smallest = points.row(0)[column], largest = smallest;
  for (uint64_t i = 1; i < points.getCount(); ++i) {
    smallest = std::min(smallest, static_cast<double>(points.row(i)[column]));
    largest = std::max(largest, static_cast<double>(points.row(i)[column]));
  }
  return {smallest, largest - smallest};
}

Affine zScoreOf(const ExactPoints& points, uint32_t column) {
  const double rows = static_cast<double>(points.getCount());
  double sum = 0;
  for (uint64_t i = 0; i < points.getCount(); ++i) sum += points.row(i)[column];
  const double mean = sum / rows;
  double squares = 0;
  for (uint64_t i = 0; i < points.getCount(); ++i) {
    const double deviation = points.row(i)[column] - mean;
    squares += deviation * deviation;
  }
  return {mean, std::sqrt(squares / rows)};
}

}  // namespace

void scaleColumns(ExactPoints& points, Scale scale) {
  if (scale == Scale::none || points.getCount() == 0) return;
  for (uint32_t d = 0; d < points.getDimension(); ++d) {
    const Affine affine = scale == Scale::minmax ? minMaxOf(points, d) : zScoreOf(points, d);
    for (uint64_t i = 0; i < points.getCount(); ++i) {
      float& value = points.row(i)[d];
      // Under minmax the column 2, 4, 6 has origin 2 and unit 4 and becomes 0, 0.5, 1; testing the
      // unit first keeps 5, 5, 5 from dividing 0 by 0.
      value = affine.unit == 0 ? 0.0f : static_cast<float>((value - affine.origin) / affine.unit);
    }
  }
}
