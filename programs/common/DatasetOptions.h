#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "CommandLine.h"
#include "TableReading.h"
#include "ThreadCount.h"

// The options that every program clustering one dataset shares: the dataset (or
// rundm.ini's first name), the result file and the tables beside it, the summary, the
// report, the threads and the reading of a table.
struct DatasetOptions {
  std::optional<std::string> dataset;     // instead of rundm.ini's first name
  std::optional<std::string> resultFile;  // instead of DATASET.ret
  std::optional<std::string> labelsFile;
  std::optional<std::string> centroidsFile;
  std::optional<std::string> summaryFile;  // a JSON summary of the run
  bool verbose = false;
  uint32_t threads = 0;  // 0: not chosen (ThreadBudget.h)
  // How the dataset is read: the dataset format or a table.
  TableReading table;

  // Reads the operand and the shared options; a bad value, or two outputs on "-", is a
  // Failure with status 2. The first bad value found is the one reported, so a program that
  // reads options of its own between these keeps its order by calling the parts itself.
  void takeFrom(const CommandLine& line);
  void takeDataset(const CommandLine& line);
  void takeResultFile(const CommandLine& line);   // -o
  void takeTableFiles(const CommandLine& line);   // --labels, --centroids
  void takeSummaryFile(const CommandLine& line);  // --summary
  void takeReading(const CommandLine& line);      // -v, the threads and the table options

  // The result file: -o's, or the dataset's name and ".ret". Standard input has no name
  // to give it: without -o that is a Failure with status 2.
  std::string resultFileFor(const std::string& datasetName) const;
  // The dataset is "-" on the command line: standard input (a name "-" in rundm.ini is a
  // file's).
  bool readsStandardInput() const;
  // True when an output is "-", standard output: the console lines then go to standard
  // error. Two outputs on "-" are a Failure with status 2.
  bool writesStandardOutput() const;
};

// The option-table rows of the shared options that read alike in every such program.
inline constexpr OptionSpec outputOption{"output", 'o', "FILE",
                                         "the result file (default: DATASET.ret)"};
inline constexpr OptionSpec summaryOption{
    "summary", 0, "FILE",
    "also write a summary of the run as one JSON\nobject (fields: see the README)"};
// The threads and the reading of a table, in the order --help lists them.
inline constexpr OptionSpec readingOptions[] = {
    threadsOption, formatOption, objectColumnOption,  weightColumnOption,
    columnsOption, scaleOption,  skipIncompleteOption};

// One option table of the given parts, in their order.
template <size_t... Sizes>
constexpr auto joinedOptions(const OptionSpec (&... parts)[Sizes]) {
  std::array<OptionSpec, (Sizes + ...)> all{};
  size_t at = 0;
  ((std::copy(parts, parts + Sizes, all.begin() + at), at += Sizes), ...);
  return all;
}
