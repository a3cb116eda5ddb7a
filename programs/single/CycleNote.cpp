/*
 * Writes one line to standard error if the run stopped on a cycle, otherwise nothing.
 */
#include "CycleNote.h"

#include <iostream>

#include "UKMeans.h"

void noteCycle(const char* program, const UKMeans& run, const std::string& datasetName) {
  if (!run.stoppedOnCycle()) return;
  std::cerr << program << ": centroids cycle, the run stopped after pass " << run.passCount()
            << ": " << datasetName << std::endl;
}
