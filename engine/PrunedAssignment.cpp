/*
 * Chooses each object's nearest centroid by expected Euclidean distance, using cached distances to
 * avoid recomputing most hopeless pairs. Preparation computes every pair once and stores each
 * distance beside the centroid it was measured to. Each assignment then turns centroid movement
 * since that measurement into lower and upper bounds, keeps the clusters the bounds cannot
 * exclude, computes their exact distances and refreshes only those entries. The tables must
 * therefore be filled before the first assignment, with the same number of clusters.
 */
#include "PrunedAssignment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Distance.h"
#include "Failure.h"
#include "ObjectTables.h"

namespace {

constexpr double noBound = 0.0;

// How much the object's expected distance can move per unit of centroid shift.
double shiftScaleOf(const ObjectRecord& object) {
  double sum = 0.0;
  for (uint32_t s = 0; s < object.sampleCount; ++s) {
    const double probability = object.sampleProbability(s);
    if (probability < 0.0) return noBound;
    sum = sum + probability;
  }
  // The minimum of 1 also keeps a usable scale distinct from noBound.
  return std::max(sum, 1.0);
}

}  // namespace

void PrunedAssignment::prepare(UData& reader, const std::vector<UCluster>& clusters) {
  objectCount = reader.getObjectCount();
  clusterCount = static_cast<uint32_t>(clusters.size());
  dimension = reader.getDimension();
  sizeTable(distances, {objectCount, clusterCount}, "the cached distances of the pruned run");
  sizeTable(centroids, {objectCount, clusterCount, dimension},
            "the cached centroids of the pruned run");
  sizeTable(shiftScales, {objectCount}, "the bound factors of the pruned run");
  pruneCount = 0;
  // Widened before multiplying, so the count of pairs cannot wrap at 32 bits.
  expectedDistances = uint64_t{objectCount} * clusterCount;
  visitObjectsInReadingOrder(reader, [&](uint32_t i, const ObjectRecord& object) {
    shiftScales[i] = shiftScaleOf(object);
    for (uint32_t j = 0; j < clusterCount; ++j) {
      const UTuple& centroid = clusters[j].getCentroid();
      refresh(i, j, expectedEuclideanDistance(object, coordinatesOf(centroid)), centroid);
    }
  });
}

std::span<float> PrunedAssignment::cachedCentroid(uint32_t row, uint32_t cluster) {
  // With 4 clusters and dimension 3, row 2 and cluster 1 start at float (8 + 1) * 3 = 27.
  return {centroids.data() + (rowStart(row) + cluster) * dimension, dimension};
}

void PrunedAssignment::refresh(uint32_t row, uint32_t cluster, double distance,
                               const UTuple& centroid) {
  // Distance and centroid are replaced together: a bound is valid only when the shift is measured
  // from the centroid that gave the distance.
  distances[rowStart(row) + cluster] = distance;
  std::copy_n(centroid.coordinateData(), dimension, cachedCentroid(row, cluster).begin());
}

// The cluster that gives the smallest upper bound always survives, so the list is never
// empty.
void PrunedAssignment::collectCandidates(uint32_t row, const std::vector<UCluster>& clusters,
                                         std::vector<double>& shifts,
                                         std::vector<uint32_t>& candidates, uint64_t& pruneCount) {
  if (shifts.size() < clusterCount) shifts.resize(clusterCount);
  candidates.clear();
  const double scale = shiftScales[row];
  const double* cached = distances.data() + rowStart(row);
  if (scale == noBound) {
    for (uint32_t j = 0; j < clusterCount; ++j) candidates.push_back(j);
    return;
  }
  double minUpper = std::numeric_limits<double>::infinity();
  for (uint32_t j = 0; j < clusterCount; ++j) {
    shifts[j] = scale * minkowskiDistance(cachedCentroid(row, j),
                                          coordinatesOf(clusters[j].getCentroid()), 2);
    const double upper = cached[j] + shifts[j];
    if (upper < minUpper) minUpper = upper;
  }
  // Cached distances 5 and 9 with shifts 1 and 2 give ranges 4 to 6 and 7 to 11; the second
  // cluster is skipped because 6 < 7. Equality keeps a cluster, since it could still tie.
  for (uint32_t j = 0; j < clusterCount; ++j) {
    double lower = cached[j] - shifts[j];
    // Written as a negation so that a NaN bound also becomes 0 and its cluster is computed, not
    // skipped.
    if (!(lower > 0)) lower = 0;
    if (minUpper < lower) {
      ++pruneCount;
    } else {
      candidates.push_back(j);
    }
  }
}

uint32_t PrunedAssignment::assign(const ObjectRecord& object, uint32_t row,
                                  const std::vector<UCluster>& clusters, Scratch& scratch) {
  // The cluster count is the row stride of the tables, so another count would address the wrong
  // entries.
  if (clusters.size() != clusterCount) failOtherClusters(clusters.size());
  std::vector<uint32_t>& candidates = scratch.candidates;
  collectCandidates(row, clusters, scratch.shifts, candidates, scratch.pruneCount);
  scratch.expectedDistances += candidates.size();
  // Stands as the answer when no computed distance is below infinity.
  uint32_t best = candidates.front();
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const uint32_t j : candidates) {
    const UTuple& centroid = clusters[j].getCentroid();
    const double e = expectedEuclideanDistance(object, coordinatesOf(centroid));
    // Skipped clusters keep their older distance and centroid, so their shift spans several
    // passes. Writes stay within this object's row.
    refresh(row, j, e, centroid);
    // Candidates come in ascending order and the comparison is strict, so a tie goes to the lowest
    // cluster index.
    if (bestDistance > e) {
      bestDistance = e;
      best = j;
    }
  }
  return best;
}

double PrunedAssignment::charge(const ObjectRecord& object, uint32_t, uint32_t cluster,
                                const std::vector<UCluster>& clusters) const {
  const double e =
      expectedEuclideanDistance(object, coordinatesOf(clusters[cluster].getCentroid()));
  // What the choice was charged: nothing below the starting value means that value.
  return e < std::numeric_limits<double>::infinity() ? e : std::numeric_limits<double>::infinity();
}

void PrunedAssignment::failOtherClusters(size_t count) const {
  throw Failure(Failure::badInput,
                "the pruning tables hold " + std::to_string(clusterCount) +
                    " clusters, the run has " + std::to_string(count),
                "");
}

// Counts still held in a Scratch are not included, so collect must come first. The tables are
// empty afterwards, and another assign needs a new prepare.
void PrunedAssignment::finish(RunReport& report) {
  report.pruneCount = pruneCount;
  report.expectedDistances = expectedDistances;
  distances = {};
  centroids = {};
  shiftScales = {};
}
