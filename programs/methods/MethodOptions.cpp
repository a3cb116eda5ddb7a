#include "MethodOptions.h"

#include <cfloat>
#include <charconv>

#include "AvailableMemory.h"
#include "DatasetInput.h"
#include "Failure.h"
#include "OutputFile.h"
#include "RunConfiguration.h"
#include "ThreadCount.h"

MethodOptions MethodOptions::from(const CommandLine& line) {
  MethodOptions o;
  if (!line.getOperands().empty()) {
    o.dataset = line.getOperands().front();
    if (o.dataset->empty()) {
      throw Failure(Failure::badInput, "expected a dataset name, found ''", "command line");
    }
  }
  o.resultFile = line.nonEmptyText("output");
  o.labelsFile = line.nonEmptyText("labels");
  o.centroidsFile = line.nonEmptyText("centroids");
  o.summaryFile = line.nonEmptyText("summary");
  o.verbose = line.has("verbose");
  o.threads = threadCountFrom(line);
  o.table = tableReadingFrom(line);
  if (const auto columns = line.text("columns"))
    o.table.columns.coordinates = parseColumnList(*columns);
  o.table.columns.skipIncomplete = line.has("skip-incomplete");
  o.writesStandardOutput();
  return o;
}

std::string MethodOptions::datasetName(const char* program) const {
  if (dataset) return *dataset;
  const std::vector<std::string> names = readDatasetNames(1, program);
  if (names.empty()) throw Failure(Failure::cannotOpen, "rundm.ini names no dataset", "rundm.ini");
  return names.front();
}

std::string MethodOptions::resultFileFor(const std::string& datasetName) const {
  if (!resultFile && readsStandardInput()) {
    throw Failure(Failure::badInput,
                  "standard input has no name to call the result file after: give -o FILE "
                  "(- for standard output)",
                  "command line");
  }
  return resultFile.value_or(datasetName + ".ret");
}

bool MethodOptions::readsStandardInput() const {
  return dataset && DatasetInput::isDash(*dataset);
}

bool MethodOptions::writesStandardOutput() const {
  int onStandardOutput = 0;
  for (const auto* output : {&resultFile, &labelsFile, &centroidsFile, &summaryFile}) {
    if (*output == OutputFile::standardOutputName) ++onStandardOutput;
  }
  if (onStandardOutput > 1) {
    throw Failure(Failure::badInput, "only one output may be - (standard output)", "command line");
  }
  return onStandardOutput == 1;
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
  if (value && !(*value > 0.0 && *value <= most)) fail();
  return value;
}

void takeDistanceMemory(const CommandLine& line, MethodOptions& options) {
  if (const auto mib = line.unsignedValue("distance-memory")) {
    options.distanceMemory = uint64_t{*mib} << 20;
  }
}
