#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The clustering methods beside the k-means variants that an experiment may add as rows,
// each clustering the uncertain dataset with the experiment's K (fdbscan with its own
// parameters) into NAME.data.KEY.ret, scored like every clustering.
struct ExperimentMethods {
  enum class Method { medoids, fdbscan, worlds };
  // In the order given; each at most once. Empty: the rows of the variants alone.
  std::vector<Method> chosen;
  double epsilon = 0.0;  // fdbscan: above 0, required
  uint32_t minPoints = 5;
  double threshold = 0.5;
  uint32_t worlds = 10;

  // "medoids", "fdbscan", "worlds".
  static const char* keyOf(Method method);
  // The row's label: "medoids UK-medoids", ...
  static std::string labelOf(Method method);
};
