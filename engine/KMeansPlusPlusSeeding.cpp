#include "KMeansPlusPlusSeeding.h"

#include <limits>

#include "Distance.h"
#include "Failure.h"
#include "RandomEngine.h"
#include "UObject.h"

namespace {

void readCandidate(UData& reader, UObject& holder) {
  reader.readNext(holder);
  if (holder.getSampleCount() == 0) {
    throw Failure(Failure::indexOutOfRange, "object without samples cannot give a seed",
                  reader.describeLastObject());
  }
}

// The first sample of the object at `index` in file order.
UTuple candidateAt(UData& reader, uint32_t index, UObject& holder) {
  reader.rewind();
  for (uint32_t i = 0; i <= index; ++i) readCandidate(reader, holder);
  return holder.sample(0);
}

// The first object whose running sum, formed as `total` was, exceeds a uniform fraction of
// `total`. A running sum grows only at an object of positive weight, so that is where the
// draw lands; should the fraction round up to the total itself, the last such object.
uint32_t drawByWeight(const std::vector<double>& nearest, double total, RandomEngine& engine) {
  const double target = engine.nextUnit() * total;
  double running = 0.0;
  uint32_t lastWeighted = 0;
  for (uint32_t i = 0; i < nearest.size(); ++i) {
    running = running + nearest[i];
    if (nearest[i] > 0.0) lastWeighted = i;
    if (running > target) return i;
  }
  return lastWeighted;
}

// The draws over any source of the candidates: candidate(i), the first sample of object i,
// and sweep(f), f called with each candidate in file order.
template <class Candidate, class Sweep>
std::vector<UTuple> seedsByDraws(uint32_t objectCount, uint32_t k, uint64_t seed,
                                 const Candidate& candidate, const Sweep& sweep) {
  std::vector<UTuple> seeds;
  if (k == 0 || objectCount == 0) return seeds;
  RandomEngine engine(seed);
  // The reader has checked the object count against the file's size.
  std::vector<double> nearest(objectCount, std::numeric_limits<double>::infinity());
  uint32_t chosen = static_cast<uint32_t>(engine.nextBelow(objectCount));
  while (true) {
    seeds.push_back(candidate(chosen));
    if (seeds.size() == k) break;
    // Lowers every object's distance to its nearest seed by the new seed's, and sums those
    // distances in file order.
    const UTuple& newSeed = seeds.back();
    double total = 0.0;
    size_t i = 0;
    sweep([&](const UTuple& first) {
      const double distance = powerDistance(first, newSeed, 2);
      if (distance < nearest[i]) nearest[i] = distance;
      total = total + nearest[i];
      ++i;
    });
    // Every first sample equals a seed: there is no further distinct one.
    if (!(total > 0.0)) break;
    chosen = drawByWeight(nearest, total, engine);
  }
  return seeds;
}

}  // namespace

std::vector<UTuple> kMeansPlusPlusSeeds(UData& reader, uint32_t k, uint64_t seed) {
  UObject holder(0, 0, 0, 1.0);
  const uint32_t objectCount = reader.getObjectCount();
  return seedsByDraws(
      objectCount, k, seed, [&](uint32_t index) { return candidateAt(reader, index, holder); },
      [&](const auto& take) {
        reader.rewind();
        for (uint32_t i = 0; i < objectCount; ++i) {
          readCandidate(reader, holder);
          take(holder.sample(0));
        }
      });
}

std::vector<UTuple> kMeansPlusPlusSeeds(uint32_t objectCount,
                                        const std::vector<UTuple>& firstSamples,
                                        const Failure* firstEmptyObject, uint32_t k,
                                        uint64_t seed) {
  const uint64_t firstEmptyIndex = firstSamples.size();
  const auto failAt = [&](uint64_t lastRead) {
    if (firstEmptyObject != nullptr && firstEmptyIndex <= lastRead) throw *firstEmptyObject;
  };
  return seedsByDraws(
      objectCount, k, seed,
      [&](uint32_t index) {
        failAt(index);
        return firstSamples[index];
      },
      [&](const auto& take) {
        failAt(objectCount);
        for (const UTuple& first : firstSamples) take(first);
      });
}
