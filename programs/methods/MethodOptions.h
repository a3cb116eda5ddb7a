#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "OutputPaths.h"
#include "TableReading.h"

// The options that the programs of the methods beside UK-means share with the single runs:
// the dataset (or rundm.ini's first name), the result file and the tables beside it, the
// summary, the report, the threads and the reading of a table.
struct MethodOptions {
  std::optional<std::string> dataset;
  std::optional<std::string> resultFile;
  std::optional<std::string> labelsFile;
  std::optional<std::string> centroidsFile;
  std::optional<std::string> summaryFile;
  bool verbose = false;
  uint32_t threads = 0;
  TableReading table;
  // Memory the table of pairwise distances may take; unset: a quarter of what is available.
  std::optional<uint64_t> distanceMemory;

  // Takes the options apart; a bad value is a Failure with status 2.
  static MethodOptions from(const CommandLine& line);

  std::string datasetName(const char* program) const;
  // -o's, or the dataset's name and ".ret"; standard input without -o is a Failure.
  std::string resultFileFor(const std::string& datasetName) const;
  bool readsStandardInput() const;
  // True when an output is "-"; two are a Failure with status 2.
  bool writesStandardOutput() const;
  std::vector<NamedOutput> namedOutputs(const std::string& datasetName) const;
  uint64_t distanceTableBytes() const;
};

// The option-table rows of the shared options, in the order --help lists them.
inline constexpr OptionSpec outputOption{"output", 'o', "FILE",
                                         "the result file (default: DATASET.ret)"};
inline constexpr OptionSpec labelsOption{
    "labels", 0, "FILE", "also write each object's cluster as CSV:\nobject_id,cluster"};
inline constexpr OptionSpec summaryOption{
    "summary", 0, "FILE",
    "also write a summary of the run as one JSON\nobject (fields: see the README)"};
inline constexpr OptionSpec verboseOption{"verbose", 'v', nullptr,
                                          "report seconds, clusters and the method's\n"
                                          "counts on standard error"};
inline constexpr OptionSpec distanceMemoryOption{
    "distance-memory", 0, "MIB",
    "memory the table of pairwise distances may\ntake (default: a quarter of what is "
    "available);\nbeyond it they are computed when needed;\nresults never differ"};

// Reads an option's value as a finite number above 0 (and at most `most`): a value of 0 or
// below is a Failure with status 2 naming the option and the value.
std::optional<double> positiveNumber(const CommandLine& line, const char* name, double most);
// --distance-memory, for the programs that have it.
void takeDistanceMemory(const CommandLine& line, MethodOptions& options);
