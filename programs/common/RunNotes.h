#pragma once

#include <cstdint>
#include <string>

#include "RunSettings.h"

class UKMeans;

// Lines on standard error about a finished run. None changes standard output.

// A run whose centroids went round a cycle was stopped by the engine; it is a finished run,
// but the user hears of it: "ravlek: centroids cycle, the run stopped after pass 3: set.txt".
void noteCycle(const char* program, const RunReport& report, const std::string& datasetName);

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
// shortest form that reads back to the same value. Restarts add ", restart 3 of 10 kept (71
// passes in all)" and variants C and E ", 52000 expected distances" before the name.
void reportRun(const char* program, double seconds, const RunReport& report, const UKMeans& run,
               const std::string& datasetName);
