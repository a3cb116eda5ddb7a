#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DatasetInput.h"
#include "MethodClusterings.h"
#include "MethodOptions.h"
#include "OutputFile.h"
#include "UData.h"
#include "UncertainObjects.h"

// What a method adds to the summary, as "name":value pairs already in JSON.
using SummaryFields = std::vector<std::pair<std::string, std::string>>;

// One run of a method program, from the dataset to the outputs: the dataset named and read
// (a table turned into a dataset first), every output checked and created before any work
// is spent, and at the end the result file, the tables and the summary, landing together.
class MethodRun {
 public:
  MethodRun(const char* program, const MethodOptions& options);
  ~MethodRun();

  uint32_t getObjectCount() const { return reader->getObjectCount(); }
  // Outputs beyond the shared ones, as (option or role, file), checked with them.
  void createOutputs(const std::vector<NamedOutput>& further = {});
  const UncertainObjects& readObjects();

  // A further result file created by createOutputs, by its index in `further`.
  OutputFile& furtherOutput(size_t index) { return *further[index]; }
  // Writes the result file's text of a clustering to `out`.
  void writeResult(OutputFile& out, const ObjectClustering& clustering);
  // Writes the result file, the tables and the summary and puts them in place.
  void finish(const ObjectClustering& clustering, const std::string& method,
              const SummaryFields& fields, double seconds);

  // A failure while reading the input, told with the input named as the user named it.
  Failure renamed(const Failure& failure) const { return input->renamed(failure); }
  const std::string& getDatasetName() const { return input->getShownName(); }

 private:
  const char* program;
  const MethodOptions& options;
  std::string givenName;
  std::unique_ptr<DatasetInput> input;
  std::unique_ptr<UData> reader;
  UncertainObjects objects;
  std::unique_ptr<OutputFile> result, labels, centroids, summary;
  std::vector<std::unique_ptr<OutputFile>> further;
};

// A number as JSON: its shortest form that reads back the same.
std::string jsonNumber(double value);
