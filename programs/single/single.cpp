// The single-run driver: clusters the dataset named in rundm.ini into k clusters with
// one run variant, prints the clustering time in clock ticks and writes the result file.
// Built once per variant of the engine's table; RAVLEK_VARIANT is the variant's letter.
#include <ctime>
#include <iostream>
#include <string>

#include "CycleNote.h"
#include "Failure.h"
#include "OutputFile.h"
#include "ProcessWrapper.h"
#include "ResultWriter.h"
#include "RunConfiguration.h"
#include "RunVariant.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

const RunVariant& variant = runVariantOf(RAVLEK_VARIANT);

int runSingle() {
  const std::vector<std::string> names = readDatasetNames(1);
  if (names.empty()) throw Failure(Failure::cannotOpen, "rundm.ini names no dataset", "rundm.ini");
  const std::string& datasetName = names.front();
  UData reader(datasetName);
  const uint32_t clusterCount = readClusterCount();
  OutputFile resultFile(datasetName + ".ret", "the result file");
  UKMeans run(clusterCount);

  const std::clock_t start = std::clock();
  const RunReport report = variant.run(run, reader, RunSettings());
  const std::clock_t end = std::clock();
  if (report.pruneCount) std::cout << "prun:" << *report.pruneCount << std::endl;
  std::cout << "time slash:" << static_cast<long>(end - start) << std::endl;
  noteCycle(variant.program, report, datasetName);

  ResultWriter(run, reader).write(resultFile.stream());
  resultFile.close();
  return 0;
}

}  // namespace

int main() {
  return runReportingFailures(variant.program, runSingle);
}
