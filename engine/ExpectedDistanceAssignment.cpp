#include "ExpectedDistanceAssignment.h"

#include <limits>

#include "Distance.h"

namespace {

constexpr double noDistance = std::numeric_limits<double>::infinity();

// The cluster of the smallest of `distance(j)` over j = 0..k-1: a strictly smaller one
// replaces the best, so ties go to the lower cluster; the best starts at infinity, as the
// pruned run's does, so a distance that is not below it is never chosen over cluster 0.
template <class DistanceTo>
uint32_t nearest(uint32_t clusterCount, DistanceTo distance, double& bestDistance) {
  uint32_t best = 0;
  bestDistance = noDistance;
  for (uint32_t j = 0; j < clusterCount; ++j) {
    const double e = distance(j);
    if (bestDistance > e) {
      bestDistance = e;
      best = j;
    }
  }
  return best;
}

}  // namespace

uint32_t ExpectedDistanceAssignment::assign(const ObjectRecord& object, uint32_t,
                                            const std::vector<UCluster>& clusters,
                                            Scratch& scratch) {
  const uint32_t clusterCount = static_cast<uint32_t>(clusters.size());
  double bestDistance = noDistance;
  const uint32_t best = nearest(
      clusterCount,
      [&](uint32_t j) {
        return expectedEuclideanDistance(object, coordinatesOf(clusters[j].getCentroid()));
      },
      bestDistance);
  scratch.expectedDistances += clusterCount;
  return best;
}

double ExpectedDistanceAssignment::charge(const ObjectRecord& object, uint32_t, uint32_t cluster,
                                          const std::vector<UCluster>& clusters) const {
  const double e =
      expectedEuclideanDistance(object, coordinatesOf(clusters[cluster].getCentroid()));
  // What the choice was charged: nothing below the starting value means that value.
  return e < noDistance ? e : noDistance;
}
