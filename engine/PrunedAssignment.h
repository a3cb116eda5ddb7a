#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "RecordStore.h"
#include "RunSettings.h"
#include "UCluster.h"
#include "UData.h"
#include "UObject.h"

// Variant C: the object goes to the centroid with the smallest expected Euclidean
// distance, but a cluster whose lower bound exceeds the smallest upper bound is skipped
// without computing that distance. The bounds come from the distance last computed to a
// cluster and how far its centroid has moved since (triangle inequality), so every object
// keeps, for every cluster, that distance and a copy of the centroid it was computed to.
//
// The expected distance moves by at most (sum of |sample probability|) times the centroid's
// shift. The shift is scaled by that sum when it exceeds 1, so that a skipped cluster is
// never nearer than the one chosen; an object with a negative sample probability has
// expected distances that no bound holds for, and all its clusters are computed.
class PrunedAssignment {
 public:
  // Fills the tables from every object of the dataset and the seeded centroids.
  void prepare(UData& reader, const std::vector<UCluster>& clusters);
  // The bounds measure each centroid's shift against the copies in the tables.
  void beginPass(const std::vector<UCluster>&) {}
  // Reports the prune count and the expected distances computed, and releases the tables.
  void finish(RunReport& report);

  // Each thread counts its own skipped pairs, which collect adds up after the pass.
  struct Scratch {
    std::vector<double> shifts;
    std::vector<uint32_t> candidates;
    uint64_t pruneCount = 0;
    uint64_t expectedDistances = 0;
  };
  uint32_t assign(const ObjectRecord& object, uint32_t row, const std::vector<UCluster>& clusters,
                  Scratch& scratch);
  double charge(const ObjectRecord& object, uint32_t row, uint32_t cluster,
                const std::vector<UCluster>& clusters) const;
  void collect(Scratch& scratch) {
    pruneCount += scratch.pruneCount;
    scratch.pruneCount = 0;
    expectedDistances += scratch.expectedDistances;
    scratch.expectedDistances = 0;
  }

  // (object, cluster) pairs skipped since prepare.
  uint64_t getPruneCount() const { return pruneCount; }
  double cachedDistance(uint32_t object, uint32_t cluster) const {
    return distances[rowStart(object) + cluster];
  }

 private:
  size_t rowStart(uint32_t row) const { return size_t{row} * clusterCount; }
  std::span<float> cachedCentroid(uint32_t row, uint32_t cluster);
  void refresh(uint32_t row, uint32_t cluster, double distance, const UTuple& centroid);
  // Every cluster whose lower bound does not exceed the smallest upper bound, into a
  // thread's own lists and count.
  void collectCandidates(uint32_t row, const std::vector<UCluster>& clusters,
                         std::vector<double>& shifts, std::vector<uint32_t>& candidates,
                         uint64_t& pruneCount);
  [[noreturn]] void failOtherClusters(size_t count) const;

  uint32_t objectCount = 0;
  uint32_t clusterCount = 0;
  uint32_t dimension = 0;
  std::vector<double> distances;  // objectCount x clusterCount
  std::vector<float> centroids;   // objectCount x clusterCount x dimension
  // Per object: the factor on a centroid's shift, or 0 when no bound holds.
  std::vector<double> shiftScales;
  uint64_t pruneCount = 0;
  // The expected distances computed since prepare, those of prepare included.
  uint64_t expectedDistances = 0;
};
