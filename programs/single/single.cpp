// The single-run driver: clusters one dataset into k clusters with one run variant, prints
// the clustering time in clock ticks and writes the result file. Without arguments the
// dataset is the one rundm.ini names and k is read from the file k; options replace either
// and add seeding, a pass limit, label and centroid tables and reports on standard error
// (SingleRunOptions). Built once per variant of the engine's table; RAVLEK_VARIANT is the
// variant's letter.
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include "ClusterTables.h"
#include "CommandLine.h"
#include "DatasetInput.h"
#include "DatasetRun.h"
#include "DistinctOutputs.h"
#include "Failure.h"
#include "OutputFile.h"
#include "OutputGroup.h"
#include "OutputPaths.h"
#include "PassProgress.h"
#include "ProcessWrapper.h"
#include "RunConfiguration.h"
#include "RunNotes.h"
#include "RunSummary.h"
#include "RunVariant.h"
#include "SingleRunOptions.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

const RunVariant& variant = runVariantOf(RAVLEK_VARIANT);

// The first line of --help: the variant and what it is good for.
const char* variantLine() {
  switch (variant.letter) {
    case 'A':
      return "Runs variant A, sample level: every sample is assigned on its own, so the\n"
             "samples of one object may end in different clusters.";
    case 'B':
      return "Runs variant B, object level: each object goes to the cluster of least expected\n"
             "squared distance over all its samples; the plain reference.";
    case 'C':
      return "Runs variant C, pruned: each object goes to the cluster of least expected\n"
             "distance, with bounds that skip distances that cannot win; for many clusters.";
    case 'E':
      return "Runs variant E, expected distance without pruning: C's clustering with every\n"
             "distance computed; the baseline that measures what C's pruning saves.";
    default:
      return "Runs variant D, expected points: each object goes to the cluster nearest its\n"
             "expected point, its spread added; B's objective, computed once per object.";
  }
}

int runOn(DatasetInput& input, const std::string& givenName, const std::string& datasetFile,
          const SingleRunOptions& options);

std::string datasetNameFrom(const SingleRunOptions& options) {
  if (options.dataset) return *options.dataset;
  const std::vector<std::string> names = readDatasetNames(1, variant.program);
  if (names.empty()) throw Failure(Failure::cannotOpen, "rundm.ini names no dataset", "rundm.ini");
  return names.front();
}

// The table's file, created before the run so that one that cannot be written costs no run.
std::unique_ptr<OutputFile> tableFile(const std::optional<std::string>& name, const char* role) {
  if (!name) return nullptr;
  return std::make_unique<OutputFile>(*name, role, OutputFile::Streams::allowed);
}

int runSingle(const CommandLine& line) {
  if (line.answeredHelpOrVersion(std::cout)) return 0;
  const SingleRunOptions options = SingleRunOptions::from(line, ::isatty(STDERR_FILENO) == 1);
  const std::string datasetName = datasetNameFrom(options);
  // Standard input is no file an output could replace.
  const std::string datasetFile = options.readsStandardInput() ? "" : datasetName;
  checkOutputPaths(options.namedOutputs(datasetName), datasetFile);
  options.resultFileFor(datasetName);  // standard input without -o fails before it is read
  DatasetInput input(datasetName, options.table, variant.program, std::cerr,
                     options.readsStandardInput() ? DatasetInput::Dash::standardInput
                                                  : DatasetInput::Dash::fileName,
                     options.runSettings().threads);
  try {
    return runOn(input, datasetName, datasetFile, options);
  } catch (const Failure& failure) {
    throw input.renamed(failure);
  }
}

int runOn(DatasetInput& input, const std::string& givenName, const std::string& datasetFile,
          const SingleRunOptions& options) {
  const std::string& datasetName = input.getShownName();
  std::ostream& console = options.writesStandardOutput() ? std::cerr : std::cout;
  DatasetRun dataset(input.getPath(), input.takeRecords());
  UData& reader = dataset.getReader();
  const uint32_t clusterCount =
      options.clusterCount ? *options.clusterCount : readClusterCount("-k");
  requireOutputsDistinct({{options.dataset ? "" : "rundm.ini", "the dataset list"},
                          {options.clusterCount ? "" : "k", "the cluster count file"},
                          {datasetFile, "the dataset"}},
                         {{options.resultFileFor(givenName), "the result file"},
                          {options.labelsFile.value_or(""), "the labels file"},
                          {options.centroidsFile.value_or(""), "the centroids file"},
                          {options.summaryFile.value_or(""), "the summary file"}});
  // Named by -o, the result may go to standard output or a device; by default it is
  // DATASET.ret, as ever.
  OutputFile resultFile(
      options.resultFileFor(givenName), "the result file",
      options.resultFile ? OutputFile::Streams::allowed : OutputFile::Streams::refused);
  const std::unique_ptr<OutputFile> labels = tableFile(options.labelsFile, "the labels file");
  const std::unique_ptr<OutputFile> centroids =
      tableFile(options.centroidsFile, "the centroids file");
  const std::unique_ptr<OutputFile> summary = tableFile(options.summaryFile, "the summary file");
  if (summary) {
    for (OutputFile* output : {&resultFile, labels.get(), centroids.get()}) {
      if (output != nullptr) output->keepChecksum();
    }
  }
  RunSettings settings = options.runSettings();
  PassProgress progress(std::cerr, variant.program, ::isatty(STDERR_FILENO) == 1);
  if (options.progress) {
    settings.onPass = [&](const PassReport& pass) {
      progress.show(pass.pass, pass.centroidsMoved);
    };
  }
  const auto wallStart = std::chrono::steady_clock::now();
  const std::clock_t start = std::clock();
  try {
    dataset.cluster(variant, clusterCount, settings);
  } catch (const Failure&) {
    progress.finish();  // the failure's line starts on a line of its own
    throw;
  }
  const std::clock_t end = std::clock();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - wallStart;
  progress.finish();
  const UKMeans& run = dataset.getClustering();
  const RunReport& report = dataset.getReport();
  if (report.pruneCount) console << "prun:" << *report.pruneCount << std::endl;
  console << "time slash:" << static_cast<long>(end - start) << std::endl;
  dataset.noteOutcome(variant.program, datasetName);
  if (options.verbose) reportRun(variant.program, seconds.count(), report, run, datasetName);

  dataset.writeResult(resultFile);
  // The run's outputs land together, the result file last: a new result file always has
  // the tables of the same run beside it.
  OutputGroup outputs;
  if (labels) {
    writeLabels(*labels, run.getClusters(), reader, input.getObjectNames());
    outputs.add(*labels);
  }
  if (centroids) {
    writeCentroids(*centroids, run.getClusters(), reader.getDimension(), input.getColumnNames());
    outputs.add(*centroids);
  }
  if (summary) {
    // The summary records the other outputs' final sizes and checksums, so they are
    // finished before it is written; it lands before the result file, as the tables do.
    resultFile.finish();
    if (labels) labels->finish();
    if (centroids) centroids->finish();
    RunSummary facts{variant.program, variant.letter,
                     variant.label,   datasetName,
                     reader,          run,
                     report,          settings,
                     seconds.count(), static_cast<long>(end - start)};
    writeSummary(*summary, facts, {&resultFile, labels.get(), centroids.get()});
    outputs.add(*summary);
  }
  outputs.add(resultFile);
  outputs.commit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return runReportingFailures(variant.program, [&] {
    const CommandLine line(SingleRunOptions::programSpec(variant.program, variantLine()), argc,
                           argv);
    return runSingle(line);
  });
}
