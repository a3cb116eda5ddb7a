#include "ResultReader.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "Failure.h"

ResultReader::ResultReader(std::string fileName) : in(std::move(fileName), Failure::badInput) {}

ResultReader::~ResultReader() = default;

void ResultReader::readHeader() {
  in.setRecord("header");
  headerOffset = in.offset();
  objects = in.readUnsigned("object count");
  dimensions = in.readUnsigned("dimension");
  clusters = in.readUnsigned("number of clusters");
  in.readDouble("total cost");
}

void ResultReader::requireShapeOf(const ResultReader& real) const {
  const auto differs = [&](const char* what, uint32_t value, uint32_t realValue) {
    throw Failure(Failure::badInput,
                  std::string(what) + " " + std::to_string(value) +
                      " differs from the real file's " + std::to_string(realValue) + " (" +
                      real.getFileName() + ")",
                  in.locate(headerOffset));
  };
  if (objects != real.objects) differs("object count", objects, real.objects);
  if (dimensions != real.dimensions) differs("dimension", dimensions, real.dimensions);
}

// Every item takes at least one character and one separator, except the last of the file.
uint32_t ResultReader::countThatFits(uint32_t count, uint64_t itemsPerRecord) const {
  const uint64_t remaining = in.getFileSize() - std::min(in.offset(), in.getFileSize());
  return static_cast<uint32_t>(std::min<uint64_t>(count, (remaining + 1) / (itemsPerRecord * 2)));
}

LabelMap ResultReader::readClusterSection() {
  const uint64_t itemsPerLine = uint64_t{dimensions} + 2;
  LabelMap labels(dimensions, countThatFits(clusters, itemsPerLine));
  for (uint32_t index = 0; index < clusters; ++index) {
    in.setRecord("cluster", index);
    in.readWord("cluster word");
    in.readDouble("cluster cost");
    // Grown only by coordinates actually read, never to a size the header merely claims.
    row.clear();
    for (uint32_t p = 0; p < dimensions; ++p) row.push_back(in.readDouble("centroid coordinate"));
    labels.addCentroid(row.data());
  }
  labels.rankCentroids();
  std::vector<double>().swap(row);
  return labels;
}

uint32_t ResultReader::readClusterNumber(const char* what, uint32_t clusterCount) {
  const uint32_t cluster = in.readUnsigned(what);
  if (cluster >= clusterCount) {
    in.failAtLastItem(std::string(what) + " " + std::to_string(cluster) +
                      " is not below the file's " + std::to_string(clusterCount) + " clusters");
  }
  return cluster;
}

// Coordinates of sample lines take no part in either ratio, but text in their place is
// still a fault of the file.
void ResultReader::skipCoordinates() {
  for (uint32_t p = 0; p < dimensions; ++p) in.readDouble("sample coordinate");
}

RealAssignment ResultReader::readRealObjects(LabelMap labels) {
  RealAssignment real(std::move(labels), getFileName());
  // An object line and its one sample line.
  real.reserve(countThatFits(objects, uint64_t{dimensions} + 6));
  for (uint32_t i = 0; i < objects; ++i) {
    in.setRecord("object", i);
    in.readUnsigned("object id");
    const uint32_t sampleCount = in.readUnsigned("sample count");
    // The reference gives each object one cluster; an object with any other number of
    // samples would put every later line out of step.
    if (sampleCount != 1) {
      in.failAtLastItem("a real object with " + std::to_string(sampleCount) +
                        " samples: the real file must come from data with one sample per object");
    }
    const double probability = in.readDouble("object probability");
    const uint32_t cluster =
        readClusterNumber("real cluster number", real.getLabelMap().getClusterCount());
    in.readUnsigned("sample id");
    skipCoordinates();
    in.readDouble("sample probability");
    real.addObject(cluster, probability);
  }
  // A total below 0 would make every share change its sign.
  if (!(real.getWeightTotal() > 0) || !std::isfinite(real.getWeightTotal())) {
    std::ostringstream total;
    total << real.getWeightTotal();
    throw Failure(
        Failure::badInput,
        "the real objects' probabilities sum to " + total.str() + ": both ratios are undefined",
        getFileName());
  }
  return real;
}

// A probability below 0 has no meaning as a share, of a ratio, of pairs or of
// information; the ratio and the measures refuse it alike.
void ResultReader::requireWeight(double probability) const {
  if (probability < 0) {
    std::ostringstream value;
    value << probability;
    in.failAtLastItem("sample probability " + value.str() +
                      " is below 0: a share of probability needs probabilities of at least 0");
  }
}

void ResultReader::addToObjectMass(uint32_t cluster, double probability) {
  for (auto& [known, mass] : objectMass) {
    if (known == cluster) {
      mass = mass + probability;
      return;
    }
  }
  objectMass.emplace_back(cluster, probability);
}

// As the labels table of a run names an object's cluster.
uint32_t ResultReader::majorityCluster(uint32_t clusterCount) const {
  uint32_t best = clusterCount;
  double bestMass = 0;
  for (const auto& [cluster, mass] : objectMass) {
    if (best == clusterCount || mass > bestMass || (mass == bestMass && cluster < best)) {
      best = cluster;
      bestMass = mass;
    }
  }
  return best;
}

double ResultReader::matchedMass(const LabelMap& labels, const RealAssignment& real,
                                 ContingencyTable* samples, ContingencyTable* byObject) {
  // Objects are paired by position; a real object is never looked for beyond the last.
  if (objects > real.getObjectCount()) {
    throw Failure(Failure::badInput,
                  "object count " + std::to_string(objects) + " is beyond the real file's " +
                      std::to_string(real.getObjectCount()) + " objects (" + real.getFileName() +
                      ")",
                  in.locate(headerOffset));
  }
  double sum = 0;
  for (uint32_t i = 0; i < objects; ++i) {
    in.setRecord("object", i);
    in.readUnsigned("object id");
    const uint32_t sampleCount = in.readUnsigned("sample count");
    in.readDouble("object probability");
    const uint32_t realLabel = real.labelOfObject(i);
    objectMass.clear();
    for (uint32_t s = 0; s < sampleCount; ++s) {
      const uint32_t cluster = readClusterNumber("cluster number", labels.getClusterCount());
      in.readUnsigned("sample id");
      skipCoordinates();
      const double probability = in.readDouble("sample probability");
      requireWeight(probability);
      if (labels.labelOf(cluster) == realLabel) sum += probability;
      if (samples != nullptr) samples->add(realLabel, cluster, probability);
      if (byObject != nullptr) addToObjectMass(cluster, probability);
    }
    if (byObject != nullptr) byObject->add(realLabel, majorityCluster(labels.getClusterCount()), 1);
  }
  return sum;
}
