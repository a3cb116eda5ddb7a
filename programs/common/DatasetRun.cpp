/*
 * Takes one dataset from loading to its written result, with the reader, the team and the
 * clustering as shared state. cluster comes first, since the notes and the writer use the
 * clustering it creates. releaseMembers comes after writeResult, because it gives up the records
 * and threads the writer is handed.
 */
#include "DatasetRun.h"

#include "DatasetLoad.h"
#include "ResultWriter.h"
#include "RunNotes.h"
#include "ThreadBudget.h"
#include "UCluster.h"

const RunReport& DatasetRun::cluster(const RunVariant& variant, uint32_t clusterCount,
                                     const RunSettings& settings) {
  threads = settings.threads;
  team.emplace(budgetThreads(threads));
  loadDataset(reader, threads, &*team);
  clustering.emplace(clusterCount);
  // The caller's settings are const, so the team's pointer goes into a copy.
  RunSettings onTheTeam = settings;
  onTheTeam.team = &*team;
  report = variant.cluster(*clustering, reader, onTheTeam);
  return report;
}

void DatasetRun::noteOutcome(const char* program, const std::string& datasetName,
                             LoweredK loweredK) const {
  if (loweredK == LoweredK::noted) noteLoweredK(program, report, *clustering, datasetName);
  noteCycle(program, report, datasetName);
  notePassLimit(program, report, datasetName);
}

void DatasetRun::writeResult(OutputFile& resultFile) {
  ResultWriter(*clustering, reader, threads, team ? &*team : nullptr).write(resultFile.stream());
}

void DatasetRun::releaseMembers() {
  for (UCluster& cluster : clustering->getClusters()) cluster.releaseMembers();
  reader.releaseEveryRecord();
  team.reset();
}
