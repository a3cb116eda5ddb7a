#pragma once

#include <iosfwd>
#include <vector>

#include "ExperimentOptions.h"
#include "ExperimentScores.h"

// The mean scores of the sweep's runs at one radius, over its seeds.
struct SweepPoint {
  double radius = 0;
  ExperimentScores mean;
};

// The experiment for every radius of the options (a relative radius) and every seed from 1
// to the options' seeds, each run in the directory sweepRunDirectory() below the output
// directory, replacing the files of the run before.
class Sweep {
 public:
  explicit Sweep(ExperimentOptions options) : options(std::move(options)) {}

  // One point per radius, in the order of the radii. The generator's notes are given once,
  // for the first run.
  std::vector<SweepPoint> run(std::ostream& notes);

  static const char* sweepRunDirectory() { return "sweep-runs"; }

 private:
  ExperimentOptions options;
};
