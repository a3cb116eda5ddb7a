#include "UKMeans.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Failure.h"
#include "KMeansPlusPlusSeeding.h"
#include "ThreadBudget.h"

UKMeans::UKMeans(uint32_t k) : k(k) {}

namespace {

bool equalsACentroid(const UTuple& tuple, const std::vector<UCluster>& clusters) {
  for (const UCluster& cluster : clusters) {
    if (tuple == cluster.getCentroid()) return true;
  }
  return false;
}

}  // namespace

void UKMeans::seedWithFirstSamples(UData& reader) {
  std::vector<UCluster> seeded;
  seeded.reserve(std::min(k, reader.getObjectCount()));
  UObject object(0, 0, 0, 1.0);
  reader.rewind();
  while (reader.hasNext() && seeded.size() < k) {
    object = reader.readNext(object);
    if (object.getSampleCount() == 0) {
      throw Failure(Failure::indexOutOfRange, "object without samples cannot give a seed",
                    reader.describeLastObject());
    }
    const UTuple& first = object.sample(0);
    if (equalsACentroid(first, seeded)) continue;
    seeded.emplace_back();
    seeded.back().setCentroid(first);
  }
  clusters = std::move(seeded);
  k = static_cast<uint32_t>(clusters.size());
}

void UKMeans::seedWith(const std::vector<UTuple>& seeds) {
  std::vector<UCluster> seeded(seeds.size());
  for (size_t j = 0; j < seeds.size(); ++j) seeded[j].setCentroid(seeds[j]);
  clusters = std::move(seeded);
  k = static_cast<uint32_t>(clusters.size());
}

void UKMeans::seed(UData& reader, const RunSettings& settings) {
  switch (settings.seeding) {
    case Seeding::firstSamples:
      return seedWithFirstSamples(reader);
    case Seeding::kMeansPlusPlus:
      return seedWith(kMeansPlusPlusSeeds(reader, k, settings.seed));
    case Seeding::given:
      return seedWith(settings.centroids);
  }
}

void UKMeans::rejectRunWithoutClusters(const UData& reader) const {
  if (k == 0 && reader.getDatasetObjectCount() > 0) {
    throw Failure(Failure::badInput, "k is 0: there is no cluster to assign the objects to",
                  reader.getFileName());
  }
}

void UKMeans::requireClusters(const UData& reader) const {
  rejectRunWithoutClusters(reader);
  if (clusters.size() != k) {
    throw Failure(Failure::badInput, "a pass needs seeded clusters: initialize comes first",
                  reader.getFileName());
  }
}

// A pass over the records takes a few milliseconds, and below about this many objects (or,
// for a rule that assigns samples, samples) a thread costs more in waking and waiting than
// its share of the work saves (ThreadBudget.h: the meaning of every count).
uint32_t UKMeans::threadsFor(const RunSettings& settings, uint64_t units) {
  constexpr uint64_t unitsPerDefaultThread = 8000;
  return threadsForWork(settings.threads, units, unitsPerDefaultThread);
}

UCluster& UKMeans::getCluster(uint32_t index) {
  if (index >= clusters.size()) {
    throw Failure(
        Failure::indexOutOfRange, "cluster index out of range",
        "index " + std::to_string(index) + " of " + std::to_string(clusters.size()) + " clusters");
  }
  return clusters[index];
}

// Sums start at zero and costs and members are rebuilt by every pass. The accumulators
// are allocated by the first pass of a run and reused by the others.
void UKMeans::startPass(uint32_t dimension) {
  accumulators.resize(k);
  sampleCounts.assign(k, 0);
  for (uint32_t i = 0; i < k; ++i) {
    UTuple& sum = accumulators[i];
    sum.setDimension(dimension);
    std::fill_n(sum.coordinateData(), dimension, 0.0f);
    sum.setId(0);
    sum.setProbability(1.0);
    clusters[i].setCost(0.0);
    clusters[i].clearMembers();
  }
}

void UKMeans::turnSumsIntoMeans() {
  for (uint32_t i = 0; i < k; ++i) {
    // As the member list's size, which is 32 bits.
    const uint32_t n = static_cast<uint32_t>(sampleCounts[i]);
    if (n == 0) {
      keepCentroidOfEmptyCluster(i);
      continue;
    }
    UTuple& mean = accumulators[i];
    float* x = mean.coordinateData();
    for (uint32_t l = 0; l < mean.getDimension(); ++l) {
      x[l] = static_cast<float>(static_cast<double>(x[l]) / static_cast<double>(n));
    }
  }
}

// A cluster that received no sample has no mean. It keeps its centroid, which is no
// change, so the run still ends and a cycle test is never broken by it.
void UKMeans::keepCentroidOfEmptyCluster(uint32_t cluster) {
  UTuple& mean = accumulators[cluster];
  const UTuple& centroid = clusters[cluster].getCentroid();
  std::copy_n(centroid.coordinateData(), mean.getDimension(), mean.coordinateData());
}

bool UKMeans::meansEqualCentroids() const {
  for (uint32_t i = 0; i < k; ++i) {
    if (accumulators[i] != clusters[i].getCentroid()) return false;
  }
  return true;
}

uint32_t UKMeans::moveCentroids() {
  uint32_t moved = 0;
  for (uint32_t i = 0; i < k; ++i) {
    if (accumulators[i] != clusters[i].getCentroid()) {
      clusters[i].setCentroid(accumulators[i]);
      ++moved;
    }
  }
  return moved;
}

namespace {
[[noreturn]] void failNotFinite(const std::string& what, uint32_t cluster, uint32_t pass) {
  throw Failure(Failure::badInput,
                what +
                    " is not finite: the coordinates or probabilities are beyond what "
                    "its sums can hold",
                "cluster " + std::to_string(cluster) + ", pass " + std::to_string(pass));
}
}  // namespace

// A mean that overflowed would move a centroid to infinity and every later pass would
// compute with it; the costs of the pass are the ones the result reports only when the
// pass is the last, so they are checked there (addCostsToTotal).
void UKMeans::requireFiniteMeans(uint32_t pass) const {
  for (uint32_t i = 0; i < k; ++i) {
    const UTuple& mean = accumulators[i];
    const float* x = mean.coordinateData();
    for (uint32_t l = 0; l < mean.getDimension(); ++l) {
      if (!std::isfinite(x[l])) failNotFinite("the mean", i, pass);
    }
  }
}

void UKMeans::addCostsToTotal(uint32_t pass) {
  for (uint32_t i = 0; i < k; ++i) {
    if (!std::isfinite(clusters[i].getCost())) failNotFinite("the cost", i, pass);
    totalCost = clusters[i].getCost() + totalCost;
  }
  if (!std::isfinite(totalCost)) {
    throw Failure(
        Failure::badInput,
        "the total cost is not finite: the clusters' costs are beyond what a sum can hold",
        "pass " + std::to_string(pass));
  }
}
