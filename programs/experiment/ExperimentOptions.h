#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "GeneratorOptions.h"

// What ravlek-experiment is asked to do, from its command line.
struct ExperimentOptions {
  // The datasets of the experiment, or of every run of the sweep (whose runs set their own
  // relative radius, seed and output directory). Samples lie around the exact point unless
  // --samples-around says otherwise, and without --input the points are synthetic.
  GeneratorOptions generation;
  // Where the experiment's files go; created if missing.
  std::string outputDirectory = "experiment";

  bool sweep = false;
  // The sweep's uncertainty radii, fractions of each column's range, in the order given.
  std::vector<double> radii = {0.05, 0.1, 0.2, 0.3};
  // The sweep's seeds: 1 to seeds.
  uint32_t seeds = 5;
  // Threads for the passes of every run; 0: every core.
  uint32_t threads = 0;

  static ProgramSpec programSpec();
  // Every value and combination is checked here, before any file is touched: a Failure
  // with status 2 names the option and what was expected.
  static ExperimentOptions from(const CommandLine& line);
};

// "0.05,0.1,0.2": radii of at least 0, at least one; anything else is a Failure with
// status 2 naming `option`.
std::vector<double> parseRadii(std::string_view option, std::string_view text);
