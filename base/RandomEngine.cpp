#include "RandomEngine.h"

namespace {

uint64_t rotateLeft(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

uint64_t splitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

}  // namespace

RandomEngine::RandomEngine(uint64_t seed) {
  // splitmix64 never yields four zero words in a row, so the state is always valid.
  for (uint64_t& word : state) word = splitMix64(seed);
}

RandomEngine RandomEngine::fromState(uint64_t s0, uint64_t s1, uint64_t s2, uint64_t s3) {
  RandomEngine engine;
  engine.state[0] = s0;
  engine.state[1] = s1;
  engine.state[2] = s2;
  engine.state[3] = s3;
  return engine;
}

uint64_t RandomEngine::next() {
  const uint64_t result = rotateLeft(state[1] * 5, 7) * 9;
  const uint64_t t = state[1] << 17;
  state[2] ^= state[0];
  state[3] ^= state[1];
  state[1] ^= state[2];
  state[0] ^= state[3];
  state[2] ^= t;
  state[3] = rotateLeft(state[3], 45);
  return result;
}

double RandomEngine::nextUnit() {
  return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

uint64_t RandomEngine::nextBelow(uint64_t bound) {
  // The last 2^64 mod bound draws would favour the small residues: draw again instead.
  const uint64_t excess = (0 - bound) % bound;
  uint64_t draw;
  do {
    draw = next();
  } while (draw > ~uint64_t{0} - excess);
  return draw % bound;
}
