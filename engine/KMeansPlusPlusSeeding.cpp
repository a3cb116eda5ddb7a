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

// Lowers every object's distance to its nearest seed by the new seed's, and returns the
// sum of those distances in file order.
double takeInNewSeed(UData& reader, const UTuple& seed, std::vector<double>& nearest,
                     UObject& holder) {
  reader.rewind();
  double total = 0.0;
  for (size_t i = 0; i < nearest.size(); ++i) {
    readCandidate(reader, holder);
    const double distance = powerDistance(holder.sample(0), seed, 2);
    if (distance < nearest[i]) nearest[i] = distance;
    total = total + nearest[i];
  }
  return total;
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

}  // namespace

std::vector<UTuple> kMeansPlusPlusSeeds(UData& reader, uint32_t k, uint64_t seed) {
  std::vector<UTuple> seeds;
  const uint32_t objectCount = reader.getObjectCount();
  if (k == 0 || objectCount == 0) return seeds;
  RandomEngine engine(seed);
  // The reader has checked the object count against the file's size.
  std::vector<double> nearest(objectCount, std::numeric_limits<double>::infinity());
  UObject holder(0, 0, 0, 1.0);
  uint32_t chosen = static_cast<uint32_t>(engine.nextBelow(objectCount));
  while (true) {
    seeds.push_back(candidateAt(reader, chosen, holder));
    if (seeds.size() == k) break;
    const double total = takeInNewSeed(reader, seeds.back(), nearest, holder);
    // Every first sample equals a seed: there is no further distinct one.
    if (!(total > 0.0)) break;
    chosen = drawByWeight(nearest, total, engine);
  }
  return seeds;
}
