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
#include "DistinctOutputs.h"
#include "Failure.h"
#include "OutputFile.h"
#include "OutputGroup.h"
#include "OutputPaths.h"
#include "PassProgress.h"
#include "ProcessWrapper.h"
#include "ResultWriter.h"
#include "RunConfiguration.h"
#include "RunNotes.h"
#include "RunVariant.h"
#include "SingleRunOptions.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

const RunVariant& variant = runVariantOf(RAVLEK_VARIANT);

std::string datasetNameFrom(const SingleRunOptions& options) {
  if (options.dataset) return *options.dataset;
  const std::vector<std::string> names = readDatasetNames(1);
  if (names.empty()) throw Failure(Failure::cannotOpen, "rundm.ini names no dataset", "rundm.ini");
  return names.front();
}

// The table's file, created before the run so that one that cannot be written costs no run.
std::unique_ptr<OutputFile> tableFile(const std::optional<std::string>& name, const char* role) {
  if (!name) return nullptr;
  return std::make_unique<OutputFile>(*name, role);
}

int runSingle(const CommandLine& line) {
  if (line.answeredHelpOrVersion(std::cout)) return 0;
  const SingleRunOptions options = SingleRunOptions::from(line, ::isatty(STDERR_FILENO) == 1);
  const std::string datasetName = datasetNameFrom(options);
  checkOutputPaths(options.namedOutputs(datasetName), datasetName);
  UData reader(datasetName);
  const uint32_t clusterCount = options.clusterCount ? *options.clusterCount : readClusterCount();
  requireOutputsDistinct({{options.dataset ? "" : "rundm.ini", "the dataset list"},
                          {options.clusterCount ? "" : "k", "the cluster count file"},
                          {datasetName, "the dataset"}},
                         {{options.resultFileFor(datasetName), "the result file"},
                          {options.labelsFile.value_or(""), "the labels file"},
                          {options.centroidsFile.value_or(""), "the centroids file"}});
  OutputFile resultFile(options.resultFileFor(datasetName), "the result file");
  const std::unique_ptr<OutputFile> labels = tableFile(options.labelsFile, "the labels file");
  const std::unique_ptr<OutputFile> centroids =
      tableFile(options.centroidsFile, "the centroids file");
  UKMeans run(clusterCount);

  RunSettings settings = options.runSettings();
  PassProgress progress(std::cerr, variant.program);
  if (options.progress) {
    settings.onPass = [&](const PassReport& pass) {
      progress.show(pass.pass, pass.centroidsMoved);
    };
  }
  const auto wallStart = std::chrono::steady_clock::now();
  const std::clock_t start = std::clock();
  RunReport report;
  try {
    report = variant.run(run, reader, settings);
  } catch (const Failure&) {
    progress.finish();  // the failure's line starts on a line of its own
    throw;
  }
  const std::clock_t end = std::clock();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - wallStart;
  progress.finish();
  if (report.pruneCount) std::cout << "prun:" << *report.pruneCount << std::endl;
  std::cout << "time slash:" << static_cast<long>(end - start) << std::endl;
  noteLoweredK(variant.program, report, run, datasetName);
  noteCycle(variant.program, report, datasetName);
  notePassLimit(variant.program, report, datasetName);
  if (options.verbose) reportRun(variant.program, seconds.count(), report, run, datasetName);

  ResultWriter(run, reader, options.threads).write(resultFile.stream());
  // The run's outputs land together, the result file last: a new result file always has
  // the tables of the same run beside it.
  OutputGroup outputs;
  if (labels) {
    writeLabels(*labels, run.getClusters(), reader);
    outputs.add(*labels);
  }
  if (centroids) {
    writeCentroids(*centroids, run.getClusters(), reader.getDimension());
    outputs.add(*centroids);
  }
  outputs.add(resultFile);
  outputs.commit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return runReportingFailures(variant.program, [&] {
    const CommandLine line(SingleRunOptions::programSpec(variant.program), argc, argv);
    return runSingle(line);
  });
}
