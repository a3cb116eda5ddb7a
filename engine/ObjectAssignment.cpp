#include "ObjectAssignment.h"

#include <algorithm>
#include <cmath>

#include "Distance.h"
#include "ObjectTables.h"

// The expected distances of all clusters are summed side by side, sample by sample; each
// one still adds its samples' terms in sample order, as expectedPowerDistance does.
uint32_t ObjectAssignment::everyExpectedDistance(const ObjectRecord& object,
                                                 const std::vector<UCluster>& clusters,
                                                 Scratch& scratch) const {
  const uint32_t k = static_cast<uint32_t>(clusters.size());
  if (scratch.distances.size() < k) {
    scratch.distances.resize(k);
    scratch.expected.resize(k);
  }
  double* distances = scratch.distances.data();
  double* expected = scratch.expected.data();
  std::fill_n(expected, k, 0.0);
  for (uint32_t s = 0; s < object.sampleCount; ++s) {
    centroidBlock.squaredDistances({object.sample(s), object.dimension}, clusters, distances);
    const double probability = object.sampleProbability(s);
    for (uint32_t j = 0; j < k; ++j) expected[j] = probability * distances[j] + expected[j];
  }
  return indexOfSmallest(expected, k);
}

// With the computed squared distances d_j from q to every centroid, a is the cluster
// nearest to q, and the inequality above, cluster by cluster, rules out every j whose
// real distance r_j certainly exceeds t = sqrt(kept side / ((1 - delta) (1 - 2^-45))):
// r_j >= |c_j - q| - offset >= sqrt(d_j (1 - e)) - offset for the relative error e of a
// computed squared distance, so d_j > (t + offset)^2 / (1 - e), with a margin for the
// rounding of that threshold, is enough. Each j ruled out has a computed expected distance
// strictly above a's, so the smallest among those left, ties to the lowest index, is the
// smallest of all; the expected distances are computed for those left alone, and for none
// when a is left alone.
uint32_t ObjectAssignment::boundedChoice(const ObjectRecord& object, uint32_t row,
                                         const std::vector<UCluster>& clusters,
                                         Scratch& scratch) const {
  const uint32_t k = static_cast<uint32_t>(clusters.size());
  if (!centroidsInReach) return everyExpectedDistance(object, clusters, scratch);
  const double* toPoint = scratch.toPoint.data();
  const uint32_t a = indexOfSmallest(toPoint, k);
  const Representative& r = representatives[row];
  const double delta = expectedDistanceError(dimension, object.sampleCount);
  const double beyond =
      std::sqrt(keptSide(r, object.sampleCount, toPoint[a]) / ((1.0 - delta) * (1.0 - 0x1p-45))) +
      r.offset;
  const double threshold = beyond * beyond / (1.0 - bounds.getSquareError()) * (1.0 + 0x1p-45);
  uint32_t* candidates = scratch.candidates.data();
  uint32_t count = 0;
  for (uint32_t j = 0; j < k; ++j) {
    candidates[count] = j;
    count += j == a || !(toPoint[j] > threshold) ? 1 : 0;
  }
  if (count == 1) return a;
  // With most clusters left the block computes them all faster, and as exactly.
  if (2 * count > k) return everyExpectedDistance(object, clusters, scratch);
  return smallestAmongCandidates(object, clusters, count, scratch);
}

// B's own expected distances for the candidates alone: per sample the squared distance
// the block gives (powerDistance, bit for bit), summed in sample order; the smallest,
// ties and a leading NaN to the first, as indexOfSmallest has it.
uint32_t ObjectAssignment::smallestAmongCandidates(const ObjectRecord& object,
                                                   const std::vector<UCluster>& clusters,
                                                   uint32_t count, Scratch& scratch) const {
  const uint32_t* candidates = scratch.candidates.data();
  double* expected = scratch.expected.data();
  std::fill_n(expected, count, 0.0);
  for (uint32_t s = 0; s < object.sampleCount; ++s) {
    const std::span<const float> sample(object.sample(s), object.dimension);
    const double probability = object.sampleProbability(s);
    for (uint32_t c = 0; c < count; ++c) {
      const double distance =
          powerDistance(sample, coordinatesOf(clusters[candidates[c]].getCentroid()), 2);
      expected[c] = probability * distance + expected[c];
    }
  }
  uint32_t best = 0;
  for (uint32_t c = 1; c < count; ++c) {
    if (expected[c] < expected[best]) best = c;
  }
  return candidates[best];
}

bool ObjectAssignment::everyCentroidInReach(const std::vector<UCluster>& clusters) const {
  for (const UCluster& cluster : clusters) {
    const UTuple& centroid = cluster.getCentroid();
    if (centroid.getDimension() != dimension) return false;
    for (uint32_t l = 0; l < dimension; ++l) {
      if (!(std::fabs(centroid.coordinateData()[l]) < reach)) return false;
    }
  }
  return true;
}

// q = m / W in single precision, and bounds on how far q lies from m / W and on the
// spread, for an object whose probabilities are all non-negative and finite with a sum
// above 0 and whose coordinates lie in reach; a mass of -1 otherwise.
ObjectAssignment::Representative ObjectAssignment::representativeOf(const ObjectRecord& object,
                                                                    float* q) {
  Representative r;
  const uint32_t d = object.dimension;
  const double n = object.sampleCount;
  double mass = 0.0;
  for (uint32_t s = 0; s < object.sampleCount; ++s) {
    const double p = object.sampleProbability(s);
    if (!(p >= 0.0) || !std::isfinite(p)) return r;
    mass = mass + p;
  }
  if (!(mass > 0.0) || !std::isfinite(mass)) return r;
  double offset = 0x1p-140;
  for (uint32_t l = 0; l < d; ++l) {
    double sum = 0.0;
    double absolute = 0.0;
    for (uint32_t s = 0; s < object.sampleCount; ++s) {
      const double p = object.sampleProbability(s);
      const double x = object.sample(s)[l];
      if (!(std::fabs(x) < reach)) return r;
      sum = sum + p * x;
      absolute = absolute + p * std::fabs(x);
    }
    q[l] = static_cast<float>(sum / mass);
    if (!std::isfinite(q[l]) || !std::isfinite(absolute)) return r;
    const double magnitude = std::fabs(static_cast<double>(q[l]));
    offset += 0x1p-23 * magnitude + (n + 4.0) * 0x1p-50 * (absolute / mass + magnitude);
  }
  double spread = 0.0;
  for (uint32_t s = 0; s < object.sampleCount; ++s) {
    double squared = 0.0;
    for (uint32_t l = 0; l < d; ++l) {
      const double diff = static_cast<double>(object.sample(s)[l]) - static_cast<double>(q[l]);
      squared = squared + diff * diff;
    }
    spread = spread + object.sampleProbability(s) * squared;
  }
  if (!std::isfinite(spread)) return r;
  r.mass = mass;
  r.offset = offset * (1.0 + 0x1p-20);
  // S / W <= (sum of p |s - q|^2) / W, since m / W minimises that sum.
  r.spread = spread / mass * (1.0 + (n + d + 8.0) * 0x1p-50);
  // At least a normal number, for the same reason as squareUnderflow.
  r.floor = std::max(n * (1.0 + (d + 1.0) * mass) * 0x1p-1060 / mass, 0x1p-1000);
  return r;
}

void ObjectAssignment::prepare(UData& reader, const std::vector<UCluster>& clusters) {
  representatives = {};
  points = {};
  bounds.reset(0, 0, 0);
  if (!keepDistanceBounds) return;
  // The bounds need every record in memory, as the program's load leaves them when they fit.
  const RecordStore* records = reader.records();
  if (records == nullptr) return;
  const uint32_t objects = records->getObjectCount();
  dimension = records->getDimension();
  sizeTable(points, {objects, dimension}, "the representative points of the objects");
  sizeTable(representatives, {objects}, "the bound margins of the objects");
  for (uint32_t i = 0; i < objects; ++i) {
    representatives[i] =
        representativeOf(records->object(i), points.data() + size_t{i} * dimension);
  }
  bounds.reset(objects, static_cast<uint32_t>(clusters.size()), dimension, 2);
}

double ObjectAssignment::charge(const ObjectRecord& object, uint32_t, uint32_t cluster,
                                const std::vector<UCluster>& clusters) const {
  return expectedSquaredDistance(object, coordinatesOf(clusters[cluster].getCentroid()));
}
