/*
 * Copies the shared options out of a parsed command line and answers questions that depend on
 * several of them. takeFrom runs the parts in a fixed order, and a bad value throws at once, so
 * that order decides which error is reported. The result file's name and the use of the standard
 * streams are worked out from the stored fields, so the parts must have run first.
 */
#include "DatasetOptions.h"

#include "DatasetInput.h"
#include "Failure.h"
#include "OutputFile.h"

void DatasetOptions::takeFrom(const CommandLine& line) {
  takeDataset(line);
  takeResultFile(line);
  takeTableFiles(line);
  takeSummaryFile(line);
  takeReading(line);
  // Called for its check alone: the answer is dropped, but two outputs on "-" throw here, once all
  // four names are stored.
  writesStandardOutput();
}

void DatasetOptions::takeDataset(const CommandLine& line) {
  if (line.getOperands().empty()) return;
  dataset = line.getOperands().front();
  if (dataset->empty()) {
    throw Failure(Failure::badInput, "expected a dataset name, found ''", "command line");
  }
}

void DatasetOptions::takeResultFile(const CommandLine& line) {
  resultFile = line.nonEmptyText("output");
}

void DatasetOptions::takeTableFiles(const CommandLine& line) {
  labelsFile = line.nonEmptyText("labels");
  centroidsFile = line.nonEmptyText("centroids");
}

void DatasetOptions::takeSummaryFile(const CommandLine& line) {
  summaryFile = line.nonEmptyText("summary");
}

void DatasetOptions::takeReading(const CommandLine& line) {
  verbose = line.has("verbose");
  threads = threadCountFrom(line);
  table = tableReadingFrom(line);
  // The assignment above replaces the whole table, so the column settings have to follow it.
  if (const auto columns = line.text("columns"))
    table.columns.coordinates = parseColumnList(*columns);
  table.columns.skipIncomplete = line.has("skip-incomplete");
}

std::string DatasetOptions::resultFileFor(const std::string& datasetName) const {
  if (!resultFile && readsStandardInput()) {
    throw Failure(Failure::badInput,
                  "standard input has no name to call the result file after: give -o FILE "
                  "(- for standard output)",
                  "command line");
  }
  return resultFile.value_or(datasetName + ".ret");
}

bool DatasetOptions::readsStandardInput() const {
  return dataset && DatasetInput::isDash(*dataset);
}

bool DatasetOptions::writesStandardOutput() const {
  int onStandardOutput = 0;
  for (const auto* output : {&resultFile, &labelsFile, &centroidsFile, &summaryFile}) {
    // An output that was not given holds no value and compares unequal, so it is not counted.
    if (*output == OutputFile::standardOutputName) ++onStandardOutput;
  }
  if (onStandardOutput > 1) {
    throw Failure(Failure::badInput, "only one output may be - (standard output)", "command line");
  }
  return onStandardOutput == 1;
}
