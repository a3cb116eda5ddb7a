#pragma once

#include <cstdint>
#include <vector>

#include "DistanceRows.h"

class ThreadTeam;

// K medoids among n items by their pairwise distances, in the manner of PAM: a
// deterministic build that adds, one at a time, the item that lowers the total distance
// of every item to its nearest medoid the most (the first one: the item of least summed
// distance), then swaps of a medoid for a non-medoid, the best swap of all at every step,
// for as long as one lowers the total. Each candidate's row of distances is read once per
// swap step and gives the change of the total for all K medoids at once, so that a step
// reads n distances per candidate, not K times as many. Candidates are shared out among
// the team's threads; every sum runs in item order, so the result is the same for every
// thread count. Ties go to the lower item (then the lower medoid).
struct MedoidClustering {
  // In the order the build chose them; cluster c is the items nearest medoids[c].
  std::vector<uint32_t> medoids;
  std::vector<uint32_t> clusterOf;
  std::vector<double> distanceToMedoid;
  double totalDistance = 0.0;
  uint32_t swaps = 0;
};

// k from 1 to the number of items.
MedoidClustering findMedoids(const DistanceRows& distances, uint32_t k, ThreadTeam& team,
                             uint32_t teamSize);
