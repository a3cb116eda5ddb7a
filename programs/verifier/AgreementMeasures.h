#pragma once

#include "ContingencyTable.h"

// How closely a compared clustering agrees with the real one. The best-match share comes
// from the table of sample probabilities; the adjusted Rand index and the normalised mutual
// information from the table of objects, each object counted once in the compared cluster
// that holds most of its probability, so that they are the measures of two labellings of
// the objects, in their ranges for any input and unchanged when probabilities are scaled.
// The functions over one table take any weights of at least 0 as counts: a cluster of
// weight w holds w(w - 1)/2 pairs.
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
  // The matched probability under the best one-to-one matching of clusters, over the
  // compared probability: in [0, 1], 0 when nothing was compared.
  double bestMatch = 0;
  // The adjusted Rand index of the objects' table.
  double adjustedRand = 0;
  // The mutual information over the arithmetic mean of the two entropies, natural
  // logarithms, of the objects' table; in [0, 1].
  double normalisedMutualInformation = 0;

  // `samples`: the probabilities of the compared samples; `objects`: the objects counted
  // by their majority cluster.
  static AgreementMeasures of(const ContingencyTable& samples, const ContingencyTable& objects);
  // The best-matching share of one table.
  static double bestMatchShare(const ContingencyTable& table);

  static double adjustedRandIndex(const ContingencyTable& table);
  static double normalisedMutualInformationOf(const ContingencyTable& table);
};
