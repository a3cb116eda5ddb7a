#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DatasetOptions.h"
#include "OutputPaths.h"
#include "RunSettings.h"

// What a single run is asked to do on its command line. Nothing given, it does what the
// files rundm.ini and k say; every value is checked when the options are taken, before
// any file is opened.
struct SingleRunOptions : DatasetOptions {
  std::optional<uint32_t> clusterCount;  // instead of the file k
  Seeding seeding = Seeding::firstSamples;
  uint64_t seed = 0;
  uint32_t restarts = 1;
  uint32_t maxPasses = 0;  // 0: no limit
  bool progress = false;   // given, or standard error is a terminal

  // The single-run programs' option table and --help text, under the program's name.
  // `variantLine` says in one line which variant the program runs and what it is good for.
  static ProgramSpec programSpec(const char* program, const char* variantLine);
  // Takes the options apart; a bad value or combination is a Failure with status 2.
  static SingleRunOptions from(const CommandLine& line, bool errorIsTerminal);

  // The engine's part: pass limit, seeding and seed.
  RunSettings runSettings() const;
  // The output files for checkOutputPaths: none when no option names one.
  std::vector<NamedOutput> namedOutputs(const std::string& datasetName) const;
};
