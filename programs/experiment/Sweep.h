#pragma once

#include <iosfwd>
#include <vector>

#include "ExperimentOptions.h"
#include "ExperimentScores.h"

// The sweep's runs at one radius (or sample count) under one uncertainty model, one per
// seed, in the order of the seeds.
struct SweepPoint {
  double value = 0;
  UncertainDatasetWriter::SampleCentre model = UncertainDatasetWriter::SampleCentre::exact;
  std::vector<ExperimentScores> runs;
};

// "exact" or "reported".
const char* modelName(UncertainDatasetWriter::SampleCentre model);

// The experiment for every radius of the options (a relative radius), or with
// SweepOver::samples every sample count at the options' radius, under every model of the
// options, with every seed from 1 to the options' seeds. The runs are independent and are
// made side by side, each on one thread, as many at a time as the options' threads (every
// core by default); each run works in a directory of its own below sweepRunDirectory(),
// whose files are removed once the run is scored (the files the run wrote, and the
// directory when that empties it), except the last run's (the last radius, the last
// seed), which stay for a look. The scores do not depend on the number of threads.
class Sweep {
 public:
  explicit Sweep(ExperimentOptions options) : options(std::move(options)) {}

  // One point per model and radius (or sample count), the models in their order, within
  // each the radii in theirs. The generator's notes are given once,
  // for the first run; a failure of any run is that of the first run that failed.
  std::vector<SweepPoint> run(std::ostream& notes);

  static const char* sweepRunDirectory() { return "sweep-runs"; }
  // The directory of one run, within sweepRunDirectory(): "radius-1-seed-2" (or
  // "samples-1-seed-2"), the value counted from 1 in the order given, after "exact-" or
  // "reported-" when the options name models.
  std::string runDirectoryOf(size_t model, size_t value, uint32_t seed) const;

  // The values swept: the radii or the sample counts.
  std::vector<double> values() const;
  // The models swept: the options' or the generation's one.
  std::vector<UncertainDatasetWriter::SampleCentre> models() const;

 private:
  ExperimentOptions options;
};
