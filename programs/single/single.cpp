// The single-run driver: clusters the dataset named in rundm.ini into k clusters with
// one run variant, prints the clustering time in clock ticks and writes the result file.
// Built once per variant; RAVLEK_PROGRAM and RAVLEK_RUN name the program and its run.
#include <ctime>
#include <iostream>
#include <string>

#include "CycleNote.h"
#include "Failure.h"
#include "ResultFile.h"
#include "RunConfiguration.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

int runSingle() {
  const std::vector<std::string> names = readDatasetNames(1);
  if (names.empty()) throw Failure(Failure::cannotOpen, "rundm.ini names no dataset", "rundm.ini");
  const std::string& datasetName = names.front();
  UData udata(datasetName);
  const uint32_t clusterCount = readClusterCount();
  ResultFile ret_data(datasetName + ".ret");
  UKMeans ukmeans(clusterCount);

  const std::clock_t start = std::clock();
  ukmeans.RAVLEK_RUN(udata);
  const std::clock_t end = std::clock();
  std::cout << "time slash:" << static_cast<long>(end - start) << std::endl;
  noteCycle(RAVLEK_PROGRAM, ukmeans, datasetName);

  ret_data.write([&](std::ostream& out) { ukmeans.writeResult(out, udata); });
  return 0;
}

}  // namespace

int main() {
  return runReportingFailures(RAVLEK_PROGRAM, runSingle);
}
