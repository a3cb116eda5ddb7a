#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "OutputFile.h"
#include "ReaderEnvironment.h"
#include "RunSettings.h"
#include "RunVariant.h"
#include "ThreadTeam.h"
#include "UData.h"
#include "UKMeans.h"

// One dataset's clustering as every program runs it: the reader on the dataset, the run
// object, the variant's run, the notes of the finished run on standard error and its result
// file. The caller owns the output files and when they land.
class DatasetRun {
 public:
  // Opens the dataset with the reader's settings from the environment; a dataset that cannot
  // be opened, or a bad setting, fails here, before any output.
  explicit DatasetRun(const std::string& datasetPath)
      : reader(datasetPath, readerSettingsFromEnvironment()) {}
  // The same, for a dataset whose objects may be read into `records` already (a table):
  // the reader then holds them and reads no text. The settings are checked all the same.
  DatasetRun(const std::string& datasetPath, std::optional<RecordStore>&& records)
      : reader(records ? readerOf(datasetPath, std::move(*records))
                       : UData(datasetPath, readerSettingsFromEnvironment())) {}

  // Loads the dataset (loadDataset) and clusters it into `clusterCount` clusters with
  // `variant` and `settings`. One team of threads, as many as settings.threads allows
  // (ThreadBudget.h), serves the parse, the passes and the result file's formatting.
  const RunReport& cluster(const RunVariant& variant, uint32_t clusterCount,
                           const RunSettings& settings);

  enum class LoweredK { noted, leftToCaller };
  // The notes of the finished run: K lowered by seeding (unless the caller gathers those
  // itself), centroids that cycled, the pass limit reached.
  void noteOutcome(const char* program, const std::string& datasetName,
                   LoweredK loweredK = LoweredK::noted) const;

  // Writes the result file's text; the caller closes or lands the file.
  void writeResult(OutputFile& resultFile);

  // The member lists are the most the run holds (4 bytes a sample); once the result file is
  // written nothing reads them, nor the reader's records (a table's, which the result file
  // leaves held), nor needs the run's threads.
  void releaseMembers();

  UData& getReader() { return reader; }
  const UKMeans& getClustering() const { return *clustering; }
  const RunReport& getReport() const { return report; }

 private:
  static UData readerOf(const std::string& path, RecordStore&& records) {
    readerSettingsFromEnvironment();
    return UData(path, std::move(records));
  }

  UData reader;
  std::optional<ThreadTeam> team;
  std::optional<UKMeans> clustering;
  RunReport report;
  uint32_t threads = 0;
};
