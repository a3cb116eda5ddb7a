/*
 * Computes power and Minkowski distances between points, their probability-weighted sums over an
 * object's samples, and one point's squared distances to all centroids. The Minkowski forms take
 * the root of a power distance, and the expected forms call either once per sample. The batch form
 * at the end repeats the exponent 2 arithmetic for four centroids at a time.
 */
#include "Distance.h"

#include <cmath>

double integerPower(double x, int32_t n) {
  // The magnitude in 64 bits, so that the most negative exponent has one too.
  uint64_t e = n < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(n))
                     : static_cast<uint64_t>(n);
  double r = 1.0;
  while (true) {
    // For n = 5, binary 101, r takes x, skips x^2 and takes x^4; n = 0 leaves r at 1.
    if (e & 1) r = r * x;
    e >>= 1;
    if (e == 0) break;
    x = x * x;
  }
  return n < 0 ? 1.0 / r : r;
}

double powerDistanceByIntegerPower(std::span<const float> a, std::span<const float> b, int32_t p) {
  double sum = 0.0;
  const size_t dimension = a.size();
  for (size_t i = 0; i < dimension; ++i) {
    // The difference is rounded to float here and widened only when it is passed to integerPower.
    const float diff = a[i] - b[i];
    const float m = std::fabs(diff);
    sum = sum + integerPower(m, p);
  }
  return sum;
}

double minkowskiDistance(std::span<const float> a, std::span<const float> b, uint32_t p) {
  // p = 0 takes the root 1/0 = infinity, as the real power function defines it.
  return std::pow(powerDistance(a, b, static_cast<int32_t>(p)), 1.0 / static_cast<double>(p));
}

double minkowskiDistance(const UTuple& a, const UTuple& b, uint32_t p) {
  return std::pow(powerDistance(a, b, static_cast<int32_t>(p)), 1.0 / static_cast<double>(p));
}

double expectedPowerDistance(const UObject& o, const UTuple& q, int32_t p) {
  double sum = 0.0;
  for (uint32_t s = 0; s < o.getSampleCount(); ++s) {
    const UTuple& sample = o.sample(s);
    // A sample whose dimension differs from q contributes minus its probability, since
    // powerDistance then returns -1.0.
    sum = sample.getProbability() * powerDistance(sample, q, p) + sum;
  }
  return sum;
}

double expectedMinkowskiDistance(const UObject& o, const UTuple& q, uint32_t p) {
  double sum = 0.0;
  for (uint32_t s = 0; s < o.getSampleCount(); ++s) {
    const UTuple& sample = o.sample(s);
    sum = sample.getProbability() * minkowskiDistance(sample, q, p) + sum;
  }
  return sum;
}

// Nothing checks the dimensions here: q needs at least o.dimension coordinates.
double expectedSquaredDistance(const ObjectRecord& o, std::span<const float> q) {
  double sum = 0.0;
  for (uint32_t s = 0; s < o.sampleCount; ++s) {
    sum = o.sampleProbability(s) * powerDistance({o.sample(s), o.dimension}, q, 2) + sum;
  }
  return sum;
}

double expectedEuclideanDistance(const ObjectRecord& o, std::span<const float> q) {
  double sum = 0.0;
  for (uint32_t s = 0; s < o.sampleCount; ++s) {
    // Distances 0 and 4 at probability 0.5 each give 2, whereas the root of the expected square
    // would be about 2.83.
    sum = o.sampleProbability(s) * minkowskiDistance({o.sample(s), o.dimension}, q, 2) + sum;
  }
  return sum;
}

namespace {
inline double squaredTerm(float a, float b) {
  const float diff = a - b;
  const double m = std::fabs(diff);
  // Two widened floats multiply exactly in double, so rounding happens only in the subtraction and
  // the sums.
  return m * m;
}
}  // namespace

// The caller provides room for one distance per cluster.
void squaredDistancesToCentroids(std::span<const float> point,
                                 const std::vector<UCluster>& clusters, double* distances) {
  const size_t dimension = point.size();
  const float* x = point.data();
  const size_t k = clusters.size();
  size_t j = 0;
  // With k = 10 this loop fills 0 to 7 and the one below fills 8 and 9.
  for (; j + 4 <= k; j += 4) {
    const float* c0 = clusters[j].getCentroid().coordinateData();
    const float* c1 = clusters[j + 1].getCentroid().coordinateData();
    const float* c2 = clusters[j + 2].getCentroid().coordinateData();
    const float* c3 = clusters[j + 3].getCentroid().coordinateData();
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (size_t i = 0; i < dimension; ++i) {
      s0 = s0 + squaredTerm(x[i], c0[i]);
      s1 = s1 + squaredTerm(x[i], c1[i]);
      s2 = s2 + squaredTerm(x[i], c2[i]);
      s3 = s3 + squaredTerm(x[i], c3[i]);
    }
    distances[j] = s0;
    distances[j + 1] = s1;
    distances[j + 2] = s2;
    distances[j + 3] = s3;
  }
  for (; j < k; ++j)
    distances[j] = powerDistance(point, coordinatesOf(clusters[j].getCentroid()), 2);
}
