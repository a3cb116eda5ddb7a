#include "UKMeans.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "Failure.h"
#include "MemberCursor.h"
#include "ResultLine.h"

UKMeans::UKMeans(uint32_t k) : k(k) {}

UKMeans::~UKMeans() = default;

namespace {

bool equalsACentroid(const UTuple& tuple, const std::vector<UCluster>& clusters) {
  for (const UCluster& cluster : clusters) {
    if (tuple == cluster.getCentroid()) return true;
  }
  return false;
}

// sum += every sample's coordinates, one sample after the other, as accumulate() does it.
// With the dimension known here the running sums stay in registers: through memory, each
// addition waited for the store of the one before.
template <uint32_t dimension>
void addSamplesInRegisters(float* sum, const UTuple* samples, uint32_t count) {
  float running[dimension];
  for (uint32_t l = 0; l < dimension; ++l) running[l] = sum[l];
  for (uint32_t s = 0; s < count; ++s) {
    const float* x = samples[s].coordinateData();
    for (uint32_t l = 0; l < dimension; ++l) running[l] = running[l] + x[l];
  }
  for (uint32_t l = 0; l < dimension; ++l) sum[l] = running[l];
}

void addSamples(float* sum, uint32_t dimension, const UTuple* samples, uint32_t count) {
  switch (dimension) {
    case 1:
      return addSamplesInRegisters<1>(sum, samples, count);
    case 2:
      return addSamplesInRegisters<2>(sum, samples, count);
    case 3:
      return addSamplesInRegisters<3>(sum, samples, count);
    case 4:
      return addSamplesInRegisters<4>(sum, samples, count);
    case 5:
      return addSamplesInRegisters<5>(sum, samples, count);
    case 6:
      return addSamplesInRegisters<6>(sum, samples, count);
    case 7:
      return addSamplesInRegisters<7>(sum, samples, count);
    case 8:
      return addSamplesInRegisters<8>(sum, samples, count);
    default:
      for (uint32_t s = 0; s < count; ++s) {
        const float* x = samples[s].coordinateData();
        for (uint32_t l = 0; l < dimension; ++l) sum[l] = sum[l] + x[l];
      }
  }
}

}  // namespace

// The object-level rules put every sample of an object in the same cluster.
void UKMeans::accumulateObject(uint32_t cluster, const UObject& object) {
  const uint32_t count = object.getSampleCount();
  if (count == 0) return;
  UTuple& sum = accumulators[cluster];
  addSamples(sum.coordinateData(), sum.getDimension(), &object.sample(0), count);
}

void UKMeans::initialize(UData& reader) {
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

void UKMeans::rejectRunWithoutClusters(const UData& reader) const {
  if (k == 0 && reader.getObjectCount() > 0) {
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

uint32_t UKMeans::assignSample(const UTuple& sample) {
  if (clusters.empty()) throw Failure(Failure::badInput, "no cluster to assign to", "");
  return SampleAssignment().assign(sample, clusters);
}

uint32_t UKMeans::assignObject(const UObject& object) {
  if (clusters.empty()) throw Failure(Failure::badInput, "no cluster to assign to", "");
  return ObjectAssignment().assign(object, clusters);
}

uint32_t UKMeans::assignWithPruning(const UObject& object, PrunedAssignment& rule) {
  if (clusters.empty()) throw Failure(Failure::badInput, "no cluster to assign to", "");
  return rule.assign(object, clusters);
}

uint32_t UKMeans::assignByExpectedPoint(const UObject& object,
                                        const ExpectedPointAssignment& rule) {
  if (clusters.empty()) throw Failure(Failure::badInput, "no cluster to assign to", "");
  return rule.assign(object, clusters);
}

bool UKMeans::iterateBySample(UData& reader) {
  SampleAssignment rule;
  return iterate(rule, reader);
}

bool UKMeans::iterateByObject(UData& reader) {
  ObjectAssignment rule;
  return iterate(rule, reader);
}

bool UKMeans::iterateWithPruning(UData& reader, PrunedAssignment& rule) {
  return iterate(rule, reader);
}

bool UKMeans::iterateByExpectedPoint(UData& reader, const ExpectedPointAssignment& rule) {
  return iterate(rule, reader);
}

void UKMeans::runBySample(UData& reader) {
  SampleAssignment rule;
  run(rule, reader);
}

void UKMeans::runByObject(UData& reader) {
  ObjectAssignment rule;
  run(rule, reader);
}

void UKMeans::runWithPruning(UData& reader) {
  PrunedAssignment rule;
  run(rule, reader);
}

void UKMeans::runByExpectedPoint(UData& reader) {
  ExpectedPointAssignment rule;
  run(rule, reader);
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
    const uint32_t n = clusters[i].getMemberCount();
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

bool UKMeans::moveCentroids() {
  bool changed = false;
  for (uint32_t i = 0; i < k; ++i) {
    if (accumulators[i] != clusters[i].getCentroid()) {
      clusters[i].setCentroid(accumulators[i]);
      changed = true;
    }
  }
  return changed;
}

void UKMeans::addCostsToTotal() {
  for (uint32_t i = 0; i < k; ++i) totalCost = clusters[i].getCost() + totalCost;
}

uint32_t UKMeans::clusterIndexOf(uint32_t sampleId) const {
  for (uint32_t i = 0; i < clusters.size(); ++i) {
    if (clusters[i].contains(sampleId)) return i;
  }
  return k;
}

void UKMeans::writeClusterLine(ResultLine& line, std::ostream& out, uint32_t index,
                               uint32_t dimension) const {
  if (index >= clusters.size()) {
    throw Failure(Failure::indexOutOfRange, "cluster without a centroid: the run has not seeded it",
                  "cluster " + std::to_string(index));
  }
  const UCluster& cluster = clusters[index];
  line.text('C').number(uint64_t{index}).text('\t').number(cluster.getCost()).text('\t');
  for (uint32_t l = 0; l < dimension; ++l) {
    line.number(static_cast<double>(cluster.getCentroid().coordinate(l))).text('\t');
  }
  line.writeTo(out);
}

// Lines end in a bare newline: a flush per line would cost a system call per line and
// change nothing in the file, so the caller flushes once, when it closes the stream.
void UKMeans::writeResult(std::ostream& out, UData& reader) const {
  const uint32_t dimension = reader.getDimension();
  ResultLine line;
  line.number(uint64_t{reader.getObjectCount()}).text('\t').number(uint64_t{dimension});
  line.text('\t').number(uint64_t{k}).text('\t').number(totalCost).writeTo(out);
  for (uint32_t i = 0; i < k; ++i) writeClusterLine(line, out, i, dimension);
  MemberCursor members(clusters);
  UObject object(0, 0, 0, 1.0);
  reader.rewind();
  while (reader.hasNext()) {
    object = reader.readNext(object);
    line.number(uint64_t{object.getId()}).text('\t').number(uint64_t{object.getSampleCount()});
    line.text('\t').number(object.getProbability()).writeTo(out);
    for (uint32_t s = 0; s < object.getSampleCount(); ++s) {
      const UTuple& sample = object.sample(s);
      const uint32_t cluster = std::min(members.clusterOf(sample.getId()), k);
      line.text('\t').number(uint64_t{cluster}).text('\t').number(uint64_t{sample.getId()});
      line.text('\t');
      for (uint32_t l = 0; l < sample.getDimension(); ++l) {
        line.number(static_cast<double>(sample.coordinate(l))).text('\t');
      }
      line.number(sample.getProbability()).writeTo(out);
    }
  }
}
