#pragma once

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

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

// What `action` writes on standard output.
template <typename Action>
std::string captureStdout(Action&& action) {
  std::ostringstream captured;
  std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
  try {
    action();
  } catch (...) {
    std::cout.rdbuf(previous);
    throw;
  }
  std::cout.rdbuf(previous);
  return captured.str();
}

inline std::string resultText(const UKMeans& run, UData& data) {
  std::ostringstream text;
  run.writeResult(text, data);
  return text.str();
}

// The first coordinate of every centroid (the fixtures of one dimension).
inline std::vector<float> firstCoordinates(const UKMeans& run) {
  std::vector<float> values;
  for (const UCluster& cluster : run.getClusters())
    values.push_back(cluster.getCentroid().coordinate(0));
  return values;
}

enum class Variant { sample, object, pruned, expectedPoint };

inline const char* nameOf(Variant variant) {
  switch (variant) {
    case Variant::sample:
      return "sample";
    case Variant::object:
      return "object";
    case Variant::pruned:
      return "pruned";
    case Variant::expectedPoint:
      return "expected point";
  }
  return "?";
}

// Runs the variant; the pruned run's "prun:" line is kept off the test's output.
inline void runVariant(Variant variant, UKMeans& run, UData& data) {
  captureStdout([&] {
    switch (variant) {
      case Variant::sample:
        run.runBySample(data);
        break;
      case Variant::object:
        run.runByObject(data);
        break;
      case Variant::pruned:
        run.runWithPruning(data);
        break;
      case Variant::expectedPoint:
        run.runByExpectedPoint(data);
        break;
    }
  });
}

constexpr Variant allVariants[] = {Variant::sample, Variant::object, Variant::pruned,
                                   Variant::expectedPoint};

}  // namespace engine_test
