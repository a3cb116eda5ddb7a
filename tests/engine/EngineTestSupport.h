#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AssignmentRule.h"
#include "DatasetLoad.h"
#include "RecordStore.h"
#include "ResultWriter.h"
#include "RunVariant.h"
#include "UData.h"
#include "UKMeans.h"

namespace engine_test {

inline std::string resultText(const UKMeans& run, UData& data) {
  std::ostringstream text;
  ResultWriter(run, data).write(text);
  return text.str();
}

// The first coordinate of every centroid (the fixtures of one dimension).
inline std::vector<float> firstCoordinates(const UKMeans& run) {
  std::vector<float> values;
  for (const UCluster& cluster : run.getClusters())
    values.push_back(cluster.getCentroid().coordinate(0));
  return values;
}

// A whole run of the variant with the default settings.
inline RunReport runVariant(const RunVariant& variant, UKMeans& run, UData& data) {
  loadDataset(data, 0);
  return variant.cluster(run, data, RunSettings());
}

// Assigns the object at reading position `row` through `rule` against the clusters as
// they are now, the way a pass over a reader that does not hold its records does: the
// cluster chosen is charged and gains the object's samples.
template <class Rule>
uint32_t assignNow(Rule& rule, UData& data, uint32_t row, UKMeans& run) {
  rule.beginPass(run.getClusters());
  data.rewind();
  uint64_t firstSample = 0;
  for (uint32_t i = 0; i < row; ++i) firstSample += data.readNextRecord().sampleCount;
  const ObjectRecord object = data.readNextRecord();
  typename Rule::Scratch scratch;
  std::vector<UCluster>& clusters = run.getClusters();
  uint32_t chosen = 0;
  if constexpr (AssignsSamples<Rule>) {
    for (uint32_t s = 0; s < object.sampleCount; ++s) {
      const double probability = object.sampleProbability(s);
      chosen = rule.assignSample(object.sample(s), probability, firstSample + s,
                                 std::as_const(clusters), scratch);
      clusters[chosen].addCost(
          rule.chargeSample(object.sample(s), probability, chosen, std::as_const(clusters)));
      clusters[chosen].addMember(object.sampleId(s));
    }
    rule.closeObject(row, scratch);
  } else {
    chosen = rule.assign(object, row, std::as_const(clusters), scratch);
    clusters[chosen].addCost(rule.charge(object, row, chosen, std::as_const(clusters)));
    for (uint32_t s = 0; s < object.sampleCount; ++s)
      clusters[chosen].addMember(object.sampleId(s));
  }
  rule.collect(scratch);
  return chosen;
}

}  // namespace engine_test
