#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "RecordStore.h"
#include "UCluster.h"
#include "UObject.h"
#include "UTuple.h"

// The distance measures of the clustering. Every caller passes the exponent 2, so in use
// they are the squared Euclidean distance, the Euclidean distance and their expectations
// over an object's samples. Coordinate differences are rounded to single precision before
// they are widened and raised; sums are formed in double in index order, so that results
// are the same bit for bit wherever they are computed.

// x raised to n by binary exponentiation in double; 1/x^|n| for negative n.
double integerPower(double x, int32_t n);

// Sum of |a[i] - b[i]|^p over the dimension of a; -1.0 when the dimensions differ.
inline double powerDistance(const UTuple& a, const UTuple& b, int32_t p);
// powerDistance raised to 1/p. Unequal dimensions give pow(-1, 1/p), not a number for p = 2.
double minkowskiDistance(const UTuple& a, const UTuple& b, uint32_t p);
// Sum over the samples s of o of s.probability * powerDistance(s, q, p).
double expectedPowerDistance(const UObject& o, const UTuple& q, int32_t p);
// Sum over the samples s of o of s.probability * minkowskiDistance(s, q, p): the root is
// taken per sample, before the weighting.
double expectedMinkowskiDistance(const UObject& o, const UTuple& q, uint32_t p);

// The expected measures over an object held in a record store, with exponent 2: the same
// loops, bit for bit, as over the object read into a holder.
double expectedSquaredDistance(const ObjectRecord& o, std::span<const float> q);
double expectedEuclideanDistance(const ObjectRecord& o, std::span<const float> q);

// The point measures over bare coordinate blocks, for tables that keep points as plain
// floats. The loop bound is the size of a; b must be at least as long.
inline double powerDistance(std::span<const float> a, std::span<const float> b, int32_t p);
double minkowskiDistance(std::span<const float> a, std::span<const float> b, uint32_t p);

inline std::span<const float> coordinatesOf(const UTuple& tuple) {
  return {tuple.coordinateData(), tuple.getDimension()};
}

// Any exponent but 2, which every caller uses and which is inlined below.
double powerDistanceByIntegerPower(std::span<const float> a, std::span<const float> b, int32_t p);

inline double powerDistance(std::span<const float> a, std::span<const float> b, int32_t p) {
  if (p != 2) return powerDistanceByIntegerPower(a, b, p);
  // The binary exponentiation gives exactly m * m for the exponent 2.
  double sum = 0.0;
  const size_t dimension = a.size();
  for (size_t i = 0; i < dimension; ++i) {
    const float diff = a[i] - b[i];
    const double m = std::fabs(diff);
    sum = sum + m * m;
  }
  return sum;
}

inline double powerDistance(const UTuple& a, const UTuple& b, int32_t p) {
  if (a.getDimension() != b.getDimension()) return -1.0;
  return powerDistance(coordinatesOf(a), coordinatesOf(b), p);
}

// For the assignment rules, which need every cluster's distance to one point:
// distances[j] = powerDistance(point, centroid of cluster j, 2), the same bit for bit (the
// difference's sign plays no part, so the order of the two points does not either). Each
// distance still sums its coordinates in index order, but four of them run side by side,
// so that no sum waits for the one before it. The centroids have the point's dimension.
void squaredDistancesToCentroids(std::span<const float> point,
                                 const std::vector<UCluster>& clusters, double* distances);

// The index of the smallest of `count` values (count >= 1), the lowest index among equal
// ones: what a search finds that starts at the first value and replaces its best only on a
// strictly smaller one, so that a NaN is never chosen unless it comes first. The smallest
// value is found first, four lanes side by side (a minimum rounds nothing, so the order of
// its comparisons does not matter), then its first index.
inline uint32_t indexOfSmallest(const double* values, uint32_t count) {
  const double first = values[0];
  if (first != first) return 0;
  double lanes[4] = {first, first, first, first};
  uint32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    for (uint32_t l = 0; l < 4; ++l) lanes[l] = values[j + l] < lanes[l] ? values[j + l] : lanes[l];
  }
  for (; j < count; ++j) lanes[0] = values[j] < lanes[0] ? values[j] : lanes[0];
  double smallest = lanes[0];
  for (uint32_t l = 1; l < 4; ++l) smallest = lanes[l] < smallest ? lanes[l] : smallest;
  uint32_t index = 0;
  while (!(values[index] == smallest)) ++index;
  return index;
}
