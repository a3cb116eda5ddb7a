#pragma once

#include <cstdint>

#include "ExactPoints.h"
#include "RandomSource.h"

// Exact points from Gaussian clusters: `clusters` centres uniform in the unit cube
// [0, 1)^dimension, then per point a cluster chosen uniformly and, per coordinate, the
// centre plus `spread` times a standard normal deviate, rounded to float. Draws are taken
// in exactly this order, so a seed fixes every point.
ExactPoints makeSyntheticClusters(uint32_t points, uint32_t clusters, uint32_t dimension,
                                  double spread, RandomSource& random);
