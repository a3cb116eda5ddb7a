#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AgreementMeasures.h"
#include "RunVariant.h"

// How well one clustering recovers the clustering of the exact points, as kestrum
// --measures measures it, and what the clustering cost.
struct Scores {
  double adjustedRand = 0;
  double normalisedMutualInformation = 0;
  // The share of the compared probability under the best one-to-one matching of clusters.
  double bestMatch = 0;
  // kestrum's ratio: the share of the real objects' probability in the cluster of the same
  // centroid rank.
  double rankShare = 0;
  // The total cost and passes of the run kept, and for variants C and E the expected
  // distances it computed.
  double cost = 0;
  uint32_t passes = 0;
  std::optional<uint64_t> expectedDistances;
  // Against the true classes, when the input has a class column.
  std::optional<AgreementMeasures> classes;
};

inline constexpr size_t variantCount = std::size(runVariants);

// One experiment's scores: each variant's clustering of the uncertain dataset, in the order
// of the table of run variants; the rand baseline's, the reported points clustered with
// variant A; and the clustering of the exact points (real) itself, the reference, whose
// scores are 1 by definition and whose cost and passes are those of its run.
struct ExperimentScores {
  std::array<Scores, variantCount> variants;
  // The rows of the methods beside the variants, when an experiment adds them: the key of
  // the CSVs ("medoids"), the tables' label and the scores.
  struct MethodScores {
    std::string key;
    std::string label;
    Scores scores;
  };
  std::vector<MethodScores> methods;
  Scores rand;
  Scores real;
};
