#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "DatasetLoad.h"
#include "ResultWriter.h"
#include "RunVariant.h"
#include "UData.h"
#include "UKMeans.h"
#include "UObject.h"

namespace engine_test {

// The object at reading position `index`, read the way a pass reads it.
inline UObject readObject(UData& data, uint32_t index) {
  UObject object(0, 0, 0, 1.0);
  data.rewind();
  for (uint32_t i = 0; i <= index; ++i) object = data.readNext(object);
  return object;
}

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

// Assigns `item` through `rule` against the clusters as they are now, the way a pass does.
template <class Rule, class Item>
uint32_t assignNow(Rule& rule, const Item& item, UKMeans& run) {
  rule.beginPass(run.getClusters());
  return rule.assign(item, run.getClusters());
}

}  // namespace engine_test
