#pragma once

#include <iosfwd>
#include <vector>

#include "ExperimentOptions.h"
#include "ExperimentScores.h"

// The sweep's runs at one radius, one per seed, in the order of the seeds.
struct SweepPoint {
  double radius = 0;
  std::vector<ExperimentScores> runs;
};

// The experiment for every radius of the options (a relative radius) and every seed from 1
// to the options' seeds. The runs are independent and are made side by side, each on one
// thread, as many at a time as the options' threads (every core by default); each run
// works in a directory of its own below sweepRunDirectory(), which is removed once the run
// is scored, except the last run's (the last radius, the last seed), which stays for a
// look at its files. The scores do not depend on the number of threads.
class Sweep {
 public:
  explicit Sweep(ExperimentOptions options) : options(std::move(options)) {}

  // One point per radius, in the order of the radii. The generator's notes are given once,
  // for the first run; a failure of any run is that of the first run that failed.
  std::vector<SweepPoint> run(std::ostream& notes);

  static const char* sweepRunDirectory() { return "sweep-runs"; }
  // The directory of one run, within sweepRunDirectory(): "radius-1-seed-2", the radius
  // counted from 1 in the order given.
  static std::string runDirectoryOf(size_t radius, uint32_t seed);

 private:
  ExperimentOptions options;
};
