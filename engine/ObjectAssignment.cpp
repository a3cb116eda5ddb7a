#include "ObjectAssignment.h"

#include <algorithm>
#include <cmath>

#include "Distance.h"
#include "ObjectTables.h"

// The expected distances of all clusters are summed side by side, sample by sample; each
// one still adds its samples' terms in sample order, as expectedPowerDistance does.
uint32_t ObjectAssignment::assign(const UObject& object, std::vector<UCluster>& clusters) {
  const uint32_t k = static_cast<uint32_t>(clusters.size());
  if (distances.size() < k) {
    distances.resize(k);
    expected.resize(k);
  }
  std::fill_n(expected.begin(), k, 0.0);
  for (uint32_t s = 0; s < object.getSampleCount(); ++s) {
    const UTuple& sample = object.sample(s);
    centroidBlock.squaredDistances(coordinatesOf(sample), clusters, distances.data());
    const double probability = sample.getProbability();
    for (uint32_t j = 0; j < k; ++j) expected[j] = probability * distances[j] + expected[j];
  }
  const uint32_t index = indexOfSmallest(expected.data(), k);
  clusters[index].addCost(expected[index]);
  clusters[index].addSamplesOf(object);
  return index;
}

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

uint32_t ObjectAssignment::assignRecord(const ObjectRecord& object, uint32_t row,
                                        const std::vector<UCluster>& clusters, Scratch& scratch) {
  const bool bounded = row < representatives.size() && representatives[row].mass > 0.0;
  if (bounded && bounds.hasBound(row)) {
    const uint32_t kept = bounds.previousCluster(row);
    const double squared =
        powerDistance(pointOf(row), coordinatesOf(clusters[kept].getCentroid()), 2);
    if (keptClusterDecides(row, object.sampleCount, squared)) return kept;
  }
  const uint32_t index = everyExpectedDistance(object, clusters, scratch);
  if (bounded) {
    const uint32_t k = static_cast<uint32_t>(clusters.size());
    centroidBlock.squaredDistances(pointOf(row), clusters, scratch.distances.data());
    bounds.record(row, index, scratch.distances.data(), k);
  }
  return index;
}

// The kept cluster a is chosen when its computed expected distance is below every other
// cluster's. In real arithmetic E_j = W r_j^2 + S with r_j = |c_j - m/W| and S >= 0 the
// same for every j, and a computed E_j lies within a relative error delta of E_j (all
// terms are non-negative) plus an absolute floor for underflow. With r_a <= rho and
// r_j >= L for every other j, it suffices that
//   W rho^2 (1 + delta) + 2 delta S + floor < W L^2 (1 - delta),
// divided by W below; both sides get a further margin for their own rounding.
bool ObjectAssignment::keptClusterDecides(uint32_t row, uint32_t sampleCount,
                                          double squaredToKept) {
  const Representative& r = representatives[row];
  const double others = bounds.lowerBoundAfterMoves(row) - r.offset;
  if (!(others > 0.0)) return false;
  const double delta = 0x1p-22 + (static_cast<double>(dimension) + sampleCount + 8.0) * 0x1p-51;
  const double rho =
      std::sqrt(squaredToKept * (1.0 + bounds.getSquareError()) + dimension * 0x1p-1070) + r.offset;
  const double kept =
      (rho * rho * (1.0 + delta) + 2.0 * delta * r.spread + r.floor) * (1.0 + 0x1p-45);
  const double other = others * others * (1.0 - delta) * (1.0 - 0x1p-45);
  // Far from overflow, so that no computed distance is infinite.
  return kept < other && r.mass * (rho * rho + r.spread) < 0x1p1000;
}

// q = m / W in single precision, and bounds on how far q lies from m / W and on the
// spread, for an object whose probabilities are all non-negative and finite with a sum
// above 0; a mass of -1 otherwise.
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
  r.floor = n * (1.0 + (d + 1.0) * mass) * 0x1p-1060 / mass;
  return r;
}

void ObjectAssignment::prepare(UData& reader, const std::vector<UCluster>& clusters) {
  representatives = {};
  points = {};
  bounds.reset(0, 0, 0);
  if (!keepDistanceBounds) return;
  // UKMeans::run has offered the text to the threads before seeding.
  reader.loadRecords(1);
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

double ObjectAssignment::chargeRecord(const ObjectRecord& object, uint32_t, uint32_t cluster,
                                      const std::vector<UCluster>& clusters) const {
  return expectedSquaredDistance(object, coordinatesOf(clusters[cluster].getCentroid()));
}
