#pragma once

#include <cstdint>
#include <vector>

#include "DensityClustering.h"
#include "UncertainObjects.h"

class ThreadTeam;

// Representative clusterings of possible worlds. A world takes one sample of every object,
// drawn by the samples' weights; each of M worlds is clustered with the base method, the
// M clusterings are compared pairwise by 1 - their adjusted Rand index, and k-medoids over
// those distances picks the representatives among them. A representative stands for the
// worlds nearest it; its representativeness is their share of all worlds.
//
// World w draws from its own random stream, seeded by the w-th number of the stream of the
// run's seed, so the worlds are the same on every machine and for every thread count; the
// worlds are clustered side by side on the team's threads, each on one.
enum class WorldBase { kMeans, density };

struct WorldsSettings {
  uint32_t worlds = 1;
  uint64_t seed = 0;
  WorldBase base = WorldBase::kMeans;
  uint32_t k = 2;                // k-means
  uint32_t maxPasses = 1000;     // k-means
  DensitySettings density;       // density
  uint32_t representatives = 1;  // at most `worlds`
  uint64_t tableBytes = 0;       // for the distances of the clusterings
};

struct WorldClustering {
  // Per object its cluster; the density method's noise is the last cluster.
  std::vector<uint32_t> clusterOf;
  uint32_t clusterCount = 0;
};

struct Representative {
  uint32_t world = 0;
  // The worlds it stands for, over all worlds.
  double representativeness = 0.0;
};

struct RepresentativeClusterings {
  std::vector<WorldClustering> worlds;
  // The most representative first (ties to the lower world).
  std::vector<Representative> representatives;
};

RepresentativeClusterings clusterPossibleWorlds(const UncertainObjects& objects,
                                                const WorldsSettings& settings, ThreadTeam& team,
                                                uint32_t teamSize);

// The sample each object takes in the world of that seed (indices among the object's
// samples): the first whose cumulated weight exceeds a uniform draw in [0, 1).
std::vector<uint32_t> drawWorld(const UncertainObjects& objects, uint64_t worldSeed);

// The adjusted Rand index of two labellings of the same objects.
double adjustedRandIndexOf(const WorldClustering& a, const WorldClustering& b);
