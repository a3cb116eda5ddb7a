#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "CentroidBlock.h"
#include "NearestCentroidBounds.h"
#include "RecordStore.h"
#include "RunSettings.h"
#include "UCluster.h"
#include "UData.h"

// Variant B: the whole object goes to the centroid with the smallest expected squared
// Euclidean distance over its samples, and is charged that expected distance. Needs at
// least one cluster.
//
// Over records held in memory the rule keeps distance bounds. With an object's probability
// mass W > 0 (no probability negative) and weighted sample sum m, its expected squared
// distance to a centroid c is W |c - m/W|^2 plus a term that does not depend on c. So the
// object is represented by q, m/W rounded to single precision, and the bounds of
// NearestCentroidBounds on |c - q| tell when the cluster it went to last time is still
// nearest by a margin that covers every rounding: of q, of the bounds, and of the expected
// distances themselves, which are then not computed at all. Where the margin does not
// decide, the squared distances from q to every centroid rule out, by the same margin,
// the clusters that cannot come out smallest, and the rule's own expected distances are
// computed only for those left (none when one is left); the charged cost is computed
// after the run. The choices are the same bit for bit.
class ObjectAssignment {
 public:
  // Without the bounds every pass computes every expected distance.
  explicit ObjectAssignment(bool keepDistanceBounds = true)
      : keepDistanceBounds(keepDistanceBounds) {}

  // Loads the records, and over them computes what the bounds need.
  void prepare(UData& reader, const std::vector<UCluster>& clusters);
  // The centroids stay put for a pass: their block is built once per pass.
  void beginPass(const std::vector<UCluster>& clusters) {
    centroidBlock.rebuild(clusters);
    bounds.beginPass(clusters);
    centroidsInReach = everyCentroidInReach(clusters);
  }
  void finish(RunReport&) {}

  struct Scratch {
    std::vector<double> distances;
    std::vector<double> expected;
    // The squared distances from the object's q to every centroid, and the clusters they
    // leave in the running.
    std::vector<double> toPoint;
    std::vector<uint32_t> candidates;
  };
  // Within a pass, after beginPass.
  uint32_t assign(const ObjectRecord& object, uint32_t row, const std::vector<UCluster>& clusters,
                  Scratch& scratch);
  double charge(const ObjectRecord& object, uint32_t row, uint32_t cluster,
                const std::vector<UCluster>& clusters) const;
  void collect(Scratch&) {}

 private:
  // Every sample coordinate and every centroid coordinate must lie below this in magnitude
  // for the bounds: then no coordinate difference overflows, and no expected distance,
  // however large its probabilities, is ever 0 * infinity.
  static constexpr double reach = 0x1p99;

  // What the bounds need of one object; mass < 0 when no bound holds for it.
  struct Representative {
    double mass = -1.0;
    // An upper bound on |q - m/W| in real arithmetic.
    double offset = 0.0;
    // An upper bound on (the term that does not depend on c) / W.
    double spread = 0.0;
    // Absolute rounding of the expected distances (underflow), divided by W.
    double floor = 0.0;
  };
  static Representative representativeOf(const ObjectRecord& object, float* q);
  // Whether every centroid has the objects' dimension and lies in reach (see reach).
  bool everyCentroidInReach(const std::vector<UCluster>& clusters) const;
  std::span<const float> pointOf(uint32_t row) const {
    return {points.data() + size_t{row} * dimension, dimension};
  }
  bool keptClusterDecides(uint32_t row, uint32_t sampleCount, double squaredToKept);
  double keptSide(const Representative& r, uint32_t sampleCount, double squaredToKept) const;
  uint32_t boundedChoice(const ObjectRecord& object, uint32_t row,
                         const std::vector<UCluster>& clusters, Scratch& scratch) const;
  uint32_t smallestAmongCandidates(const ObjectRecord& object,
                                   const std::vector<UCluster>& clusters, uint32_t count,
                                   Scratch& scratch) const;
  uint32_t everyExpectedDistance(const ObjectRecord& object, const std::vector<UCluster>& clusters,
                                 Scratch& scratch) const;

  bool keepDistanceBounds;
  uint32_t dimension = 0;
  std::vector<float> points;  // objects x dimension: each object's q
  std::vector<Representative> representatives;
  NearestCentroidBounds bounds;
  CentroidBlock centroidBlock;
  bool centroidsInReach = false;
};
