#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "RecordStore.h"
#include "ResultWriter.h"
#include "RunVariant.h"
#include "StreamedPasses.h"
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
  const uint32_t chosen =
      StreamedPasses<Rule>::assignObject(rule, object, row, firstSample, run.getClusters(), scratch,
                                         [](uint32_t, const float*, uint32_t) {});
  rule.collect(scratch);
  return chosen;
}

}  // namespace engine_test
