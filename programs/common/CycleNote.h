#pragma once

#include <string>

#include "RunSettings.h"

// A run whose centroids went round a cycle was stopped by the engine; it is a finished
// run, but the user hears of it on standard error.
void noteCycle(const char* program, const RunReport& report, const std::string& datasetName);
