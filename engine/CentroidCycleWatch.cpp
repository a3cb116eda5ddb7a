/*
 * Keeps one flat copy of a centroid set and compares proposed means with it. The copy is taken at
 * the start and renewed at doubling intervals as moves are counted.
 */
#include "CentroidCycleWatch.h"

void CentroidCycleWatch::start(const std::vector<UCluster>& clusters) {
  power = 1;
  lam = 0;
  save(clusters);
}

void CentroidCycleWatch::save(const std::vector<UCluster>& clusters) {
  saved.clear();
  for (const UCluster& cluster : clusters) {
    const UTuple& centroid = cluster.getCentroid();
    saved.insert(saved.end(), centroid.coordinateData(),
                 centroid.coordinateData() + centroid.getDimension());
  }
}

bool CentroidCycleWatch::returnsToSavedSet(const std::vector<UTuple>& means) const {
  size_t at = 0;
  for (const UTuple& mean : means) {
    const float* x = mean.coordinateData();
    for (uint32_t l = 0; l < mean.getDimension(); ++l, ++at) {
      // The length is tested before the saved value is read; a NaN equals nothing, so it never
      // matches.
      if (at == saved.size() || !(x[l] == saved[at])) return false;
    }
  }
  return at == saved.size();
}

void CentroidCycleWatch::afterMove(const std::vector<UCluster>& clusters) {
  ++lam;
  // Saves fall after moves 1, 3, 7 and so on.
  if (lam == power) {
    save(clusters);
    power = 2 * power;
    lam = 0;
  }
}
