#pragma once

#include <array>
#include <iterator>

#include "RunVariant.h"

// How well one clustering recovers the clustering of the exact points, as kestrum measures
// it.
struct Scores {
  // The share of the real objects' probability in the cluster of the same rank.
  double rankShare = 0;
  // The share under the best one-to-one matching of clusters.
  double bestMatch = 0;
  double adjustedRand = 0;
};

inline constexpr size_t variantCount = std::size(runVariants);

// One experiment's scores: each variant's clustering of the uncertain dataset, in the order
// of the table of run variants, and the rand baseline's, the reported points clustered
// with variant A.
struct ExperimentScores {
  std::array<Scores, variantCount> variants;
  Scores rand;
};
