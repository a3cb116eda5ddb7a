#pragma once

#include <ostream>

#include "Accuracy.h"

// The verifier's report: "test:" and "rand:" with their ratios, then, when the measures
// were asked for, one line per measure, all of the test file's first:
//
//   test-best-match:0.95
//   test-ari:0.81
//   test-nmi:0.77
//   rand-best-match:...
//
// Every value in the stream's default format (six significant digits); every line ends
// with std::endl.
void printAccuracy(std::ostream& out, const AccuracyRatios& ratios);
