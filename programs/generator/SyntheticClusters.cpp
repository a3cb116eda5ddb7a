/*
 * Builds points by picking a centre from a flat array and adding scaled normal noise to each
 * coordinate, with all randomness taken from the caller's source.
 */
#include "SyntheticClusters.h"

#include <string>
#include <vector>

ExactPoints makeSyntheticClusters(uint32_t points, uint32_t clusters, uint32_t dimension,
                                  double spread, RandomSource& random) {
  std::vector<std::string> names;
  for (uint32_t d = 0; d < dimension; ++d)
    names.push_back(std::string("x").append(std::to_string(d + 1)));
  ExactPoints result(std::move(names));
  result.reserve(points);

  std::vector<double> centres(uint64_t{clusters} * dimension);
  for (double& coordinate : centres) coordinate = random.unit();
  std::vector<float> row(dimension);
  for (uint32_t i = 0; i < points; ++i) {
    // With dimension 3, cluster 2 starts at entry 6. clusters must be at least 1 here, as below()
    // requires.
    const double* centre = centres.data() + random.below(clusters) * dimension;
    for (uint32_t d = 0; d < dimension; ++d) {
      row[d] = static_cast<float>(centre[d] + spread * random.gaussian());
    }
    result.append(row.data());
  }
  return result;
}
