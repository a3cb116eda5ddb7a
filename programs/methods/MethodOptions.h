#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DatasetOptions.h"
#include "OutputPaths.h"

// The options of the programs of the methods beside UK-means: those every program that
// clusters one dataset has, and the memory of the table of pairwise distances.
struct MethodOptions : DatasetOptions {
  // Memory the table of pairwise distances may take; unset: a quarter of what is available.
  std::optional<uint64_t> distanceMemory;

  // Takes the options apart; a bad value is a Failure with status 2.
  static MethodOptions from(const CommandLine& line);

  std::string datasetName(const char* program) const;
  std::vector<NamedOutput> namedOutputs(const std::string& datasetName) const;
  uint64_t distanceTableBytes() const;
};

// The option-table rows of the methods' shared options, in the order --help lists them.
inline constexpr OptionSpec labelsOption{
    "labels", 0, "FILE", "also write each object's cluster as CSV:\nobject_id,cluster"};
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
