#pragma once

#include <cstdint>
#include <string>

#include "RunSettings.h"

class UKMeans;

// Lines on standard error about a finished run, beside the cycle note (CycleNote.h). None
// changes standard output.

// A run stopped by RunSettings::maxPasses while centroids still moved:
// "ravlek: pass limit reached, the run stopped after pass 10: set.txt".
void notePassLimit(const char* program, const RunReport& report, const std::string& datasetName);

// Seeding found fewer distinct first samples than the K asked for and lowered K (to 1 or
// more: a dataset without objects is not worth a warning):
// "ravlek: k is 500 but the dataset has 50 distinct first samples: the run used K = 50:
// set.txt".
void noteLoweredK(const char* program, const RunReport& report, const UKMeans& run,
                  const std::string& datasetName);

// --verbose: "ravlek: 0.012 s, 3 passes, total cost 4.25, K = 2: set.txt", the cost in its
// shortest form that reads back to the same value.
void reportRun(const char* program, double seconds, const RunReport& report, const UKMeans& run,
               const std::string& datasetName);
