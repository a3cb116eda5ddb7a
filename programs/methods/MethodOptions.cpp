/*
 * Turns command-line values into method options and settles what they leave open, such as the
 * dataset's name and the memory for distances. An explicit option wins; the fallback is consulted
 * only when it is absent.
 */
#include "MethodOptions.h"

#include <cfloat>
#include <charconv>

#include "AvailableMemory.h"
#include "Failure.h"
#include "RunConfiguration.h"

MethodOptions MethodOptions::from(const CommandLine& line) {
  MethodOptions o;
  o.takeFrom(line);
  return o;
}

std::string MethodOptions::datasetName(const char* program) const {
  if (dataset) return *dataset;
  const std::vector<std::string> names = readDatasetNames(1, program);
  if (names.empty()) throw Failure(Failure::cannotOpen, "rundm.ini names no dataset", "rundm.ini");
  return names.front();
}

std::vector<NamedOutput> MethodOptions::namedOutputs(const std::string& datasetName) const {
  std::vector<NamedOutput> outputs{
      {resultFile ? "-o" : "the result file", resultFileFor(datasetName)}};
  if (labelsFile) outputs.push_back({"--labels", *labelsFile});
  if (centroidsFile) outputs.push_back({"--centroids", *centroidsFile});
  if (summaryFile) outputs.push_back({"--summary", *summaryFile});
  return outputs;
}

uint64_t MethodOptions::distanceTableBytes() const {
  if (distanceMemory) return *distanceMemory;
  return defaultRecordMemory(uint64_t{1} << 30);
}

namespace {
std::string shortest(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}
}  // namespace

std::optional<double> positiveNumber(const CommandLine& line, const char* name, double most) {
  const std::string range = most == DBL_MAX ? std::string("a number above 0")
                                            : "a number above 0 and at most " + shortest(most);
  const auto fail = [&] {
    throw Failure(Failure::badInput, "expected " + range + ", found '" + *line.text(name) + "'",
                  std::string("--") + name);
  };
  std::optional<double> value;
  try {
    value = line.numberValue(name, -DBL_MAX, DBL_MAX);
  } catch (const Failure& failure) {
    if (failure.getStatus() != Failure::badInput) throw;
    fail();
  }
  // Written as a negated test so that a NaN, for which both comparisons are false, would fail too.
  if (value && !(*value > 0.0 && *value <= most)) fail();
  return value;
}

void takeDistanceMemory(const CommandLine& line, MethodOptions& options) {
  if (const auto mib = line.unsignedValue("distance-memory")) {
    // 4096 MiB is 4,294,967,296 bytes, one more than 32 bits can hold, hence the widening before
    // the shift.
    options.distanceMemory = uint64_t{*mib} << 20;
  }
}
