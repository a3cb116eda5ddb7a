#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DensityClustering.h"
#include "MedoidSearch.h"
#include "ObjectDistance.h"
#include "PossibleWorlds.h"
#include "UncertainObjects.h"

class UData;

// A finished clustering of the objects, as the outputs write it: every object whole in
// one cluster (all its samples in it), each cluster with its centre and cost.
struct ObjectClustering {
  std::vector<uint32_t> clusterOf;  // per object, below clusterCount
  uint32_t clusterCount = 0;
  // clusterCount x dimension
  std::vector<double> centres;
  std::vector<double> costs;
  double totalCost = 0.0;

  // Centres at the mean of the clusters' expected points and costs of the expected squared
  // distance of their objects to them: for clusterings that have no centre of their own.
  static ObjectClustering aroundMeans(const UncertainObjects& objects,
                                      std::vector<uint32_t> clusterOf, uint32_t clusterCount);
};

// Each method from the objects to its clustering, on `threads` threads (0: as many as the
// work needs), with what the method found beside it.
struct MedoidsRun {
  ObjectClustering clustering;
  MedoidClustering found;
  bool tabled = false;
};
MedoidsRun clusterAroundMedoids(const UncertainObjects& objects, uint32_t k,
                                ObjectDistanceKind kind, uint64_t tableBytes, uint32_t threads);

struct DensityRun {
  ObjectClustering clustering;  // noise, when there is some, the last cluster
  DensityClustering found;
};
DensityRun clusterByDensity(const UncertainObjects& objects, const DensitySettings& settings,
                            uint32_t threads);

struct WorldsRun {
  // One per representative, the most representative first.
  std::vector<ObjectClustering> clusterings;
  RepresentativeClusterings found;
};
WorldsRun clusterWorlds(const UncertainObjects& objects, const WorldsSettings& settings,
                        uint32_t threads);

// The result file's text of a clustering of the reader's dataset (read once more).
void writeClusteringResult(std::ostream& out, UData& reader, const ObjectClustering& clustering);
