#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CommandLine.h"
#include "ExperimentMethods.h"
#include "GeneratorOptions.h"
#include "RunSettings.h"

// What ravlek-experiment is asked to do, from its command line.
struct ExperimentOptions {
  // The datasets of the experiment, or of every run of the sweep (whose runs set their own
  // relative radius, seed and output directory). Samples lie around the exact point unless
  // --samples-around says otherwise, and without --input the points are synthetic.
  GeneratorOptions generation;
  // Where the experiment's files go; created if missing.
  std::string outputDirectory = "experiment";

  bool sweep = false;
  // What the sweep varies: the relative radius, or the sample count S at one radius.
  enum class SweepOver { radii, samples };
  SweepOver sweepOver = SweepOver::radii;
  std::vector<uint32_t> sampleCounts = {1, 3, 10, 30};
  // The uncertainty models the sweep runs, each with every radius (or S) and seed; empty:
  // the one of the generation options.
  std::vector<UncertainDatasetWriter::SampleCentre> models;
  // The sweep's uncertainty radii, fractions of each column's range, in the order given.
  std::vector<double> radii = {0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3};
  // The sweep's seeds: 1 to seeds.
  uint32_t seeds = 30;
  // Without --sweep, threads for the passes of every run; with it, the runs made side by
  // side, each on one thread. 0: every core.
  uint32_t threads = 0;
  // How every clustering is seeded: k-means++ from the run's seed, the lowest-cost of
  // `restarts` runs kept; or the first samples, once.
  Seeding seeding = Seeding::kMeansPlusPlus;
  uint32_t restarts = 10;
  // The measure the sweep's chart draws.
  // The class measures score against the true classes (with --label-column).
  enum class Measure { ari, nmi, bestMatch, classAri, classNmi, classBestMatch };
  Measure measure = Measure::ari;
  // The chart's y axis; low < high.
  double yLow = 0, yHigh = 1;

  // Rows beside the variants' (not with --sweep).
  ExperimentMethods methods;

  // The settings of every clustering (its seed is the run's).
  RunSettings clusteringSettings() const;

  static ProgramSpec programSpec();
  // Every value and combination is checked here, before any file is touched: a Failure
  // with status 2 names the option and what was expected.
  static ExperimentOptions from(const CommandLine& line);
};

// "0.05,0.1,0.2": radii of at least 0, at least one; anything else is a Failure with
// status 2 naming `option`.
std::vector<double> parseRadii(std::string_view option, std::string_view text);

// "0,1": two numbers, the first below the second; anything else is a Failure with status 2
// naming `option`.
std::pair<double, double> parseRange(std::string_view option, std::string_view text);

// "1,3,10": sample counts of at least 1, at least one; anything else is a Failure with
// status 2 naming `option`.
std::vector<uint32_t> parseSampleCounts(std::string_view option, std::string_view text);
// "reported,exact": each model at most once, at least one.
std::vector<UncertainDatasetWriter::SampleCentre> parseModels(std::string_view option,
                                                              std::string_view text);
// "medoids,fdbscan": each method at most once, at least one.
std::vector<ExperimentMethods::Method> parseMethods(std::string_view option, std::string_view text);
