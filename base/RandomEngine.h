#pragma once

#include <cstdint>

// The suite's only source of randomness, for the generator's draws and k-means++ seeding:
// xoshiro256** with its state filled from the seed by splitmix64. Both are defined bit for
// bit, so a seed gives the same stream on every platform and compiler, which no
// standard-library engine-and-distribution pair promises.
class RandomEngine {
 public:
  explicit RandomEngine(uint64_t seed);
  // Starts from a given state (which must not be all zero), for checking the stream.
  static RandomEngine fromState(uint64_t s0, uint64_t s1, uint64_t s2, uint64_t s3);

  uint64_t next();
  // Uniform in [0, 1) on a grid of 2^-53: the top 53 bits scaled, so it is exact.
  double nextUnit();
  // Uniform in [0, bound) without modulo bias; bound must be at least 1.
  uint64_t nextBelow(uint64_t bound);

 private:
  RandomEngine() = default;
  uint64_t state[4] = {};
};
