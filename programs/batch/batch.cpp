// The batch driver: clusters the data, real and rand datasets named in rundm.ini one after
// the other with the sample-level run, writes a result file for each and lists them in the
// run list runv.ini. It prints nothing on standard output.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "DatasetInput.h"
#include "DatasetRun.h"
#include "DistinctOutputs.h"
#include "Failure.h"
#include "OutputFile.h"
#include "ProcessWrapper.h"
#include "RunConfiguration.h"
#include "RunList.h"
#include "RunVariant.h"
#include "SeedingOptions.h"
#include "TableReading.h"
#include "ThreadCount.h"

namespace {

const char* const program = "ravlek-batch";
const char* const roles[] = {"data", "real", "rand"};
// Every dataset of the batch is clustered sample by sample.
const RunVariant& variant = runVariantOf('A');

const OptionSpec batchOptions[] = {
    initOption,         seedOption,         restartsOption, threadsOption, formatOption,
    objectColumnOption, weightColumnOption, columnsOption,  scaleOption,   skipIncompleteOption};

const ProgramSpec programSpec{
    program, "",
    "Runs variant A, sample level, on three datasets: the runs kestrum compares.\n"
    "\n"
    "Clusters the data, real and rand datasets that rundm.ini names (its first three\n"
    "words) one after the other into k clusters (the file k) with the sample-level\n"
    "variant, writes DATASET.ret for each and lists the three result files in runv.ini.\n"
    "It prints nothing on standard output. A name ending .csv or .tsv may be a table of\n"
    "points or samples, read as ravlek reads one with --format auto; the table options\n"
    "apply to all three datasets.\n",
    0, batchOptions};

// One dataset of the batch: its input, its clustering and its result file. Those of all
// three datasets live until the batch ends (a run object's member lists only until its
// result file is written).
struct BatchDataset {
  std::unique_ptr<DatasetInput> input;
  std::unique_ptr<DatasetRun> run;
  std::unique_ptr<OutputFile> result;
};

// The batch reads its configuration and the datasets that rundm.ini names, and writes the
// run list and a result file per dataset; a result written early must not replace a dataset
// read later, nor the run list a dataset.
void requireOutputsDistinctFromInputs(const std::vector<std::string>& names) {
  std::vector<NamedFile> inputs{{"rundm.ini", "the dataset list"}, {"k", "the cluster count file"}};
  std::vector<NamedFile> outputs{{"runv.ini", "the run list"}};
  for (size_t p = 0; p < names.size(); ++p) {
    inputs.push_back({names[p], std::string("the ") + roles[p] + " dataset"});
    outputs.push_back({names[p] + ".ret", std::string("the ") + roles[p] + " result file"});
  }
  requireOutputsDistinct(inputs, outputs);
}

int runBatch(const RunSettings& settings, const TableReading& table) {
  // A missing rundm.ini ends the batch only where its first dataset would be opened: the
  // run list of an earlier batch is emptied first, so it never names stale results.
  std::vector<std::string> names;
  std::optional<Failure> unreadableNames;
  try {
    names = readDatasetNames(3, program);
  } catch (const Failure& failure) {
    unreadableNames = failure;
  }
  const uint32_t clusterCount = readClusterCount(nullptr);
  requireOutputsDistinctFromInputs(names);
  RunList runList;

  BatchDataset datasets[3];
  for (size_t p = 0; p < 3; ++p) {
    if (unreadableNames) throw *unreadableNames;
    if (p >= names.size()) {
      throw Failure(Failure::cannotOpen,
                    std::string("no ") + roles[p] + " dataset: rundm.ini names " +
                        std::to_string(names.size()) + " of the three datasets",
                    "rundm.ini");
    }
    BatchDataset& dataset = datasets[p];
    // A name ending .csv or .tsv may be a table, read as the single runs read one; a name
    // from rundm.ini is a file's, so - is the file of that name, not standard input.
    dataset.input = std::make_unique<DatasetInput>(names[p], table, program, std::cerr,
                                                   DatasetInput::Dash::fileName, settings.threads);
    dataset.run =
        std::make_unique<DatasetRun>(dataset.input->getPath(), dataset.input->takeRecords());
    dataset.result = std::make_unique<OutputFile>(names[p] + ".ret", "the result file");
    runList.add(dataset.result->getFileName());
    dataset.run->cluster(variant, clusterCount, settings);
    dataset.run->noteOutcome(program, names[p]);
    dataset.run->writeResult(*dataset.result);
    dataset.result->close();
    // The dataset's run object lives to the end of the batch, but the next datasets need
    // the memory its member lists hold.
    dataset.run->releaseMembers();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return runReportingFailures(program, [&] {
    const CommandLine line(programSpec, argc, argv);
    if (line.answeredHelpOrVersion(std::cout)) return 0;
    RunSettings settings;
    settings.threads = threadCountFrom(line);
    takeSeedingOptions(line, settings);
    TableReading table = tableReadingFrom(line);
    if (const auto columns = line.text("columns")) {
      table.columns.coordinates = parseColumnList(*columns);
    }
    table.columns.skipIncomplete = line.has("skip-incomplete");
    return runBatch(settings, table);
  });
}
