#pragma once

#include <optional>

#include "AgreementMeasures.h"
#include "ResultNames.h"

// The share of the real objects' probability that the test and the rand clustering put
// into the cluster matching each object's real cluster, and on request the agreement
// measures of each against the real clustering.
struct AccuracyRatios {
  double test = 0;
  double rand = 0;
  std::optional<AgreementMeasures> testAgreement;
  std::optional<AgreementMeasures> randAgreement;
};

// Reads the three result files once each and returns both ratios, with `agreement` also
// the measures; any fault of a file is a Failure (status 2) before either ratio exists,
// so nothing half-measured is ever reported. A ratio or measure that is not finite is
// such a fault too, and so is, with `agreement`, a contingency table beyond
// ContingencyTable::largestCellCount cells.
AccuracyRatios measureAccuracy(const ResultNames& names, bool agreement = false);
