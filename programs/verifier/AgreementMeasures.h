#pragma once

#include "ContingencyTable.h"

// How closely a compared clustering agrees with the real one, from their weighted
// contingency table (every cell at least 0). The weights are treated as counts: a cluster
// of weight w holds w(w - 1)/2 pairs, also when w is not a whole number.
//
// Where a measure's formula has no value, it takes the conventional one, so that every
// measure is a number:
// - a table without weight (the compared samples have probability 0, or there are none):
//   the adjusted Rand index and the mutual information are 0;
// - both sides with at most one cluster that holds weight: both are 1 (the same trivial
//   clustering); one side with one such cluster and the other with more: both are 0;
// - an adjusted Rand index whose formula divides by 0 (such as every object in a cluster
//   of its own on both sides, or a total weight of 1): 1 when the two clusterings are the
//   same up to the names of their clusters, 0 otherwise.
struct AgreementMeasures {
  // The matched weight under the best one-to-one matching of clusters, over the real
  // objects' probability (the divisor of the rank ratio).
  double bestMatch = 0;
  // The adjusted Rand index of the table.
  double adjustedRand = 0;
  // The mutual information over the arithmetic mean of the two entropies, natural
  // logarithms.
  double normalisedMutualInformation = 0;

  static AgreementMeasures of(const ContingencyTable& table, double realWeightTotal);

  static double adjustedRandIndex(const ContingencyTable& table);
  static double normalisedMutualInformationOf(const ContingencyTable& table);
};
