#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "OutputPaths.h"
#include "RunSettings.h"
#include "TableReading.h"

// What a single run is asked to do on its command line. Nothing given, it does what the
// files rundm.ini and k say; every value is checked when the options are taken, before
// any file is opened.
struct SingleRunOptions {
  std::optional<std::string> dataset;     // instead of rundm.ini's first name
  std::optional<uint32_t> clusterCount;   // instead of the file k
  std::optional<std::string> resultFile;  // instead of DATASET.ret
  Seeding seeding = Seeding::firstSamples;
  uint64_t seed = 0;
  uint32_t restarts = 1;
  uint32_t maxPasses = 0;  // 0: no limit
  std::optional<std::string> labelsFile;
  std::optional<std::string> centroidsFile;
  bool verbose = false;
  bool progress = false;  // given, or standard error is a terminal
  uint32_t threads = 0;   // 0: not chosen (ThreadBudget.h)
  // How the dataset is read: the dataset format or a table.
  TableReading table;
  std::optional<std::string> summaryFile;  // a JSON summary of the run

  // The single-run programs' option table and --help text, under the program's name.
  // `variantLine` says in one line which variant the program runs and what it is good for.
  static ProgramSpec programSpec(const char* program, const char* variantLine);
  // Takes the options apart; a bad value or combination is a Failure with status 2.
  static SingleRunOptions from(const CommandLine& line, bool errorIsTerminal);

  // The engine's part: pass limit, seeding and seed.
  RunSettings runSettings() const;
  // The result file: -o's, or the dataset's name and ".ret". Standard input has no name
  // to give it: without -o that is a Failure with status 2.
  std::string resultFileFor(const std::string& datasetName) const;
  // True when an output is "-", standard output: the console lines then go to standard
  // error. Two outputs on "-" are a Failure with status 2.
  bool writesStandardOutput() const;
  // The dataset is "-" on the command line: standard input (a name "-" in rundm.ini is a
  // file's).
  bool readsStandardInput() const;
  // The output files for checkOutputPaths: none when no option names one.
  std::vector<NamedOutput> namedOutputs(const std::string& datasetName) const;
};
