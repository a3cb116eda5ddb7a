#pragma once

#include <cstdint>
#include <vector>

#include "UncertainObjects.h"

class ThreadTeam;

// Density-based clustering of uncertain objects. Two objects are neighbours with the
// probability that they lie within epsilon of each other: the weight of their sample pairs
// that do. An object is core when the probability that at least minPts objects (itself
// among them) are its neighbours reaches the threshold, its neighbours taken as
// independent. A cluster grows as in DBSCAN from a core object to every object that is its
// neighbour with a probability of at least the threshold, and on from those that are core.
// Clusters are started from the core objects in file order and each is grown whole before
// the next one starts, so an object within reach of two clusters (a border object) joins
// the one started first. Objects no cluster reaches are noise.
//
// Neighbour candidates come from a grid over the objects' expected points in up to three
// coordinates (those of widest spread), its cells as wide as epsilon plus twice the
// largest object radius: two objects whose expected points lie further apart than epsilon
// plus both radii have no sample pair within epsilon. Each object's neighbours are found
// on the team's threads; the result does not depend on their number.
struct DensitySettings {
  double epsilon = 0.0;    // finite, above 0
  uint32_t minPoints = 1;  // at least 1
  double threshold = 1.0;  // in (0, 1]
};

struct DensityClustering {
  static constexpr uint32_t noise = UINT32_MAX;
  // Per object its cluster (from 0, in the order the clusters were started), or noise.
  std::vector<uint32_t> clusterOf;
  uint32_t clusterCount = 0;
  uint32_t coreCount = 0;
  uint32_t noiseCount = 0;
  // The object pairs whose neighbour probability was computed from their samples.
  uint64_t pairsCompared = 0;
};

DensityClustering findDensityClusters(const UncertainObjects& objects,
                                      const DensitySettings& settings, ThreadTeam& team,
                                      uint32_t teamSize);

// The probability that at least `least` of independent events of the given probabilities
// happen.
double probabilityOfAtLeast(const std::vector<double>& probabilities, uint32_t least);
