#pragma once

#include "ResultNames.h"

// The share of the real objects' probability that the test and the rand clustering put
// into the cluster matching each object's real cluster.
struct AccuracyRatios {
  double test = 0;
  double rand = 0;
};

// Reads the three result files once each and returns both ratios; any fault of a file
// is a Failure (status 2) before either ratio exists, so nothing half-measured is ever
// reported. A ratio that is not finite is such a fault too.
AccuracyRatios measureAccuracy(const ResultNames& names);
