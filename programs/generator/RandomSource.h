#pragma once

#include <cstdint>

#include "RandomEngine.h"

// The distributions the generator draws from, computed from RandomEngine with basic
// operations, sqrt and portableLog only, so a seed gives the same values everywhere.
class RandomSource {
 public:
  explicit RandomSource(uint64_t seed) : engine(seed) {}

  // Uniform in [0, 1).
  double unit() { return engine.nextUnit(); }
  // Uniform in [0, bound); bound must be at least 1.
  uint64_t below(uint64_t bound) { return engine.nextBelow(bound); }
  // Standard normal, by Marsaglia's polar method. Each accepted pair yields two
  // deviates; the second is handed out by the next call.
  double gaussian();

 private:
  RandomEngine engine;
  double spare = 0;
  bool hasSpare = false;
};
