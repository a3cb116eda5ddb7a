/*
 * Writes one line giving the pass count and the dataset, or nothing without a cycle.
 */
#include "CycleNote.h"

#include <iostream>

void noteCycle(const char* program, const RunReport& report, const std::string& datasetName) {
  if (!report.stoppedOnCycle) return;
  std::cerr << program << ": centroids cycle, the run stopped after pass " << report.passes << ": "
            << datasetName << std::endl;
}
