// The clustering of one dataset by several processes of an MPI job, each holding one share
// of the objects: `mpirun -np P ravlek-mpi [options] [DATASET]`. The result file has the
// same bytes as the variant's single-run program writes, for any number of processes and
// threads. Without mpirun it runs as a job of one process.
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "ClusterTables.h"
#include "CommandLine.h"
#include "DistinctOutputs.h"
#include "Failure.h"
#include "MpiLink.h"
#include "OutputFile.h"
#include "OutputGroup.h"
#include "OutputPaths.h"
#include "PassProgress.h"
#include "ProcessShares.h"
#include "ProcessWrapper.h"
#include "ReaderEnvironment.h"
#include "ResultWriter.h"
#include "RunConfiguration.h"
#include "RunNotes.h"
#include "RunSummary.h"
#include "RunVariant.h"
#include "SeedingOptions.h"
#include "SharedRun.h"
#include "TextPiece.h"
#include "ThreadBudget.h"
#include "ThreadCount.h"
#include "ThreadTeam.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

const char* const program = "ravlek-mpi";

const OptionSpec options[] = {
    {"variant", 0, "A|B|C|D|E", "the run variant, as its single-run program runs it\n(default D)"},
    {"shards", 0, "PREFIX",
     "process r reads the dataset PREFIX.r that ravlek-shard\nwrote, instead of its share of "
     "DATASET"},
    {"clusters", 'k', "N", "the number of clusters, instead of the file k"},
    {"output", 'o', "FILE", "the result file (default: DATASET.ret)"},
    initOption,
    seedOption,
    restartsOption,
    {"max-passes", 0, "N", "stop the run after N passes, with a note"},
    {"labels", 0, "FILE",
     "also write each object's cluster as CSV:\nobject_id,cluster (-1: in no cluster)"},
    {"centroids", 0, "FILE", "also write the centroids as CSV:\ncluster,cost,x1,...,xD"},
    {"summary", 0, "FILE",
     "also write a summary of the run as one JSON\nobject (fields: see the README)"},
    {"verbose", 'v', nullptr,
     "report seconds, passes, total cost and K on\nstandard error, and the bytes sent per pass"},
    {"progress", 0, nullptr,
     "show every pass on standard error (the default\nwhen it is a terminal)"},
    {"no-progress", 0, nullptr, "do not show the passes"},
    threadsOption,
};

const char* const description =
    "Clusters the uncertain objects of DATASET (without it, of the first dataset that\n"
    "rundm.ini names) into k clusters with the processes of an MPI job, each reading and\n"
    "clustering one share of the objects, and writes the result file on the first: the\n"
    "same bytes as the variant's single-run program writes, for any number of processes\n"
    "and threads. Run it as mpirun -np P ravlek-mpi [options] [DATASET]; without mpirun\n"
    "it is a job of one process. The console shows the first process's clustering time\n"
    "in clock ticks.\n";

const char* const epilogue =
    "Exit status: 0 done; 2 bad input or options (more processes than objects, shards\n"
    "that do not fit together); 3 the result file could not be written; 1 and 255\n"
    "for the data model's own faults. Every process ends with the status; the first\n"
    "reports the failure.\n";

const ProgramSpec programSpec{program, "[DATASET]", description, 1, options, epilogue};

// The outputs, made on the first process only.
struct Outputs {
  std::optional<OutputFile> result;
  std::optional<OutputFile> labels;
  std::optional<OutputFile> centroids;
  std::optional<OutputFile> summary;
};

void writeResult(MpiLink& link, ResultWriter writer, Outputs& outputs);
void writeLabels(MpiLink& link, const UKMeans& run, UData& reader, Outputs& outputs);
uint64_t datasetSampleCount(MpiLink& link, UData& reader);

// A run of the table's variant over shares.
struct SharedVariant {
  char letter;
  const char* singleProgram;
  RunReport (SharedRun<MpiLink>::*cluster)(UKMeans&, UData&, const RunSettings&);
};

constexpr SharedVariant sharedVariants[] = {
#define RUN_VARIANT(letter, program, Rule, label) \
  {letter, program, &SharedRun<MpiLink>::clusterWithRestarts<Rule>},
#include "RunVariants.def"
#undef RUN_VARIANT
};

const SharedVariant& sharedVariantOf(const std::optional<std::string>& given) {
  const std::string letter = given.value_or("D");
  for (const SharedVariant& variant : sharedVariants) {
    if (letter.size() == 1 && letter[0] == variant.letter) return variant;
  }
  throw Failure(Failure::badInput, "--variant " + letter + " is none of the variants",
                "command line");
}

struct MpiOptions {
  const SharedVariant* variant = nullptr;
  std::optional<std::string> dataset;
  std::optional<std::string> shards;
  std::optional<uint32_t> clusterCount;
  std::optional<std::string> resultFile;
  std::optional<std::string> labelsFile;
  std::optional<std::string> centroidsFile;
  std::optional<std::string> summaryFile;
  RunSettings settings;
  bool verbose = false;
  bool progress = false;

  static MpiOptions from(const CommandLine& line) {
    MpiOptions o;
    o.variant = &sharedVariantOf(line.nonEmptyText("variant"));
    if (!line.getOperands().empty()) {
      o.dataset = line.getOperands().front();
      if (o.dataset->empty()) {
        throw Failure(Failure::badInput, "expected a dataset name, found ''", "command line");
      }
    }
    o.shards = line.nonEmptyText("shards");
    if (o.shards && o.dataset) {
      throw Failure(Failure::badInput, "--shards names the dataset: give no DATASET beside it",
                    "command line");
    }
    o.clusterCount = line.unsignedValue("clusters", 1);
    o.resultFile = line.nonEmptyText("output");
    o.labelsFile = line.nonEmptyText("labels");
    o.centroidsFile = line.nonEmptyText("centroids");
    o.summaryFile = line.nonEmptyText("summary");
    takeSeedingOptions(line, o.settings);
    o.settings.maxPasses = line.unsignedValue("max-passes", 1).value_or(0);
    o.settings.threads = threadCountFrom(line);
    o.verbose = line.has("verbose");
    o.progress = !line.has("no-progress") && (line.has("progress") || ::isatty(STDERR_FILENO) == 1);
    o.writesStandardOutput();
    return o;
  }

  bool writesStandardOutput() const {
    int onStandardOutput = 0;
    for (const auto* output : {&resultFile, &labelsFile, &centroidsFile, &summaryFile}) {
      if (*output == OutputFile::standardOutputName) ++onStandardOutput;
    }
    if (onStandardOutput > 1) {
      throw Failure(Failure::badInput, "only one output may be - (standard output)",
                    "command line");
    }
    return onStandardOutput == 1;
  }

  // As the single programs check them: the result file among the others once any is named.
  std::vector<NamedOutput> namedOutputs(const std::string& resultName) const {
    std::vector<NamedOutput> outputs;
    if (labelsFile) outputs.push_back({"--labels", *labelsFile});
    if (centroidsFile) outputs.push_back({"--centroids", *centroidsFile});
    if (summaryFile) outputs.push_back({"--summary", *summaryFile});
    if (resultFile || !outputs.empty()) {
      outputs.insert(outputs.begin(), {resultFile ? "-o" : "the result file", resultName});
    }
    return outputs;
  }
};

int runShared(MpiLink& link, int argc, char** argv) {
  const CommandLine line(programSpec, argc, argv);
  // The help is the first process's to show.
  std::ostream nowhere(nullptr);
  if (line.answeredHelpOrVersion(link.isFirst() ? std::cout : nowhere)) return 0;
  MpiOptions options = MpiOptions::from(line);
  std::string datasetName;
  if (options.shards) {
    datasetName = shardName(*options.shards, link.getRank());
    requireShard(datasetName, link);
  } else if (options.dataset) {
    datasetName = *options.dataset;
  } else {
    const std::vector<std::string> names = readDatasetNames(1, program);
    if (names.empty()) {
      throw Failure(Failure::cannotOpen, "rundm.ini names no dataset", "rundm.ini");
    }
    datasetName = names.front();
  }
  const std::string resultName =
      options.resultFile.value_or((options.shards ? *options.shards : datasetName) + ".ret");
  std::ostream& console = options.writesStandardOutput() ? std::cerr : std::cout;
  checkOutputPaths(options.namedOutputs(resultName), datasetName);
  // The processes on one machine share its memory: by default each takes its part of the
  // cap one process would take.
  UData reader(datasetName, readerSettingsFromEnvironment(link.getSizeOnMachine()));
  const uint32_t clusterCount =
      options.clusterCount ? *options.clusterCount : readClusterCount("-k");
  requireOutputsDistinct({{options.dataset ? "" : "rundm.ini", "the dataset list"},
                          {options.clusterCount ? "" : "k", "the cluster count file"},
                          {datasetName, "the dataset"}},
                         {{resultName, "the result file"},
                          {options.labelsFile.value_or(""), "the labels file"},
                          {options.centroidsFile.value_or(""), "the centroids file"},
                          {options.summaryFile.value_or(""), "the summary file"}});
  SharedRun<MpiLink> shared(link);
  SharedRun<MpiLink>::rejectRunWithoutClusters(clusterCount, reader);
  // One team of threads for the parse, the passes and the result file, as every program.
  ThreadTeam team(budgetThreads(options.settings.threads));
  options.settings.team = &team;
  if (options.shards) {
    readOwnShard(reader, link, *options.shards, options.settings.threads, team);
  } else {
    readShare(reader, link, options.settings.threads, team, shared);
  }
  // Created before the run, so that an output that cannot be written costs no run.
  Outputs outputs;
  link.agree();
  if (link.isFirst()) {
    outputs.result.emplace(
        resultName, "the result file",
        options.resultFile ? OutputFile::Streams::allowed : OutputFile::Streams::refused);
    const auto makeTable = [](std::optional<OutputFile>& file,
                              const std::optional<std::string>& name, const char* role) {
      if (name) file.emplace(*name, role, OutputFile::Streams::allowed);
    };
    makeTable(outputs.labels, options.labelsFile, "the labels file");
    makeTable(outputs.centroids, options.centroidsFile, "the centroids file");
    makeTable(outputs.summary, options.summaryFile, "the summary file");
    if (outputs.summary) {
      for (auto* output : {&outputs.result, &outputs.labels, &outputs.centroids}) {
        if (*output) (*output)->keepChecksum();
      }
    }
  }
  link.agree();

  PassProgress progress(std::cerr, program, ::isatty(STDERR_FILENO) == 1);
  if (options.progress && link.isFirst()) {
    options.settings.onPass = [&](const PassReport& pass) {
      progress.show(pass.pass, pass.centroidsMoved);
    };
  }
  UKMeans run(clusterCount);
  link.takeBytesSent();
  const auto wallStart = std::chrono::steady_clock::now();
  const std::clock_t start = std::clock();
  RunReport report;
  try {
    report = (shared.*options.variant->cluster)(run, reader, options.settings);
  } catch (const Failure&) {
    progress.finish();
    throw;
  }
  const std::clock_t end = std::clock();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - wallStart;
  const uint64_t sent = link.takeBytesSent();
  progress.finish();
  link.agree();
  const std::vector<std::string> sentByProcess = link.gatherToFirst(std::to_string(sent));
  if (link.isFirst()) {
    if (report.pruneCount) console << "prun:" << *report.pruneCount << std::endl;
    console << "time slash:" << static_cast<long>(end - start) << std::endl;
    noteLoweredK(program, report, run, datasetName);
    noteCycle(program, report, datasetName);
    notePassLimit(program, report, datasetName);
    if (options.verbose) {
      reportRun(program, seconds.count(), report, run, datasetName);
      std::cerr << program << ": bytes sent by each process in " << report.passesOfAllRestarts
                << " passes:";
      for (const std::string& bytes : sentByProcess) std::cerr << ' ' << bytes;
      std::cerr << std::endl;
    }
  }
  writeResult(link, ResultWriter(run, reader, options.settings.threads, &team), outputs);
  if (options.labelsFile) writeLabels(link, run, reader, outputs);
  const uint64_t samples = options.summaryFile ? datasetSampleCount(link, reader) : 0;
  // As the single programs land them: the tables and the summary first, the result file
  // last, all of them after every one is written.
  if (link.isFirst()) {
    OutputGroup landing;
    if (outputs.labels) landing.add(*outputs.labels);
    if (outputs.centroids) {
      writeCentroids(*outputs.centroids, run.getClusters(), reader.getDimension());
      landing.add(*outputs.centroids);
    }
    if (outputs.summary) {
      for (auto* output : {&outputs.result, &outputs.labels, &outputs.centroids}) {
        if (*output) (*output)->finish();
      }
      RunSummary facts{program,
                       options.variant->letter,
                       runVariantOf(options.variant->letter).label,
                       datasetName,
                       reader,
                       run,
                       report,
                       options.settings,
                       seconds.count(),
                       static_cast<long>(end - start),
                       link.getSize(),
                       samples};
      writeSummary(*outputs.summary, facts,
                   {&*outputs.result, outputs.labels ? &*outputs.labels : nullptr,
                    outputs.centroids ? &*outputs.centroids : nullptr});
      landing.add(*outputs.summary);
    }
    landing.add(*outputs.result);
    landing.commit();
  }
  link.agree();
  return 0;
}

// Each process's piece of an output, after the first's own part, in process order. A write
// that fails still takes in every piece, so that no process waits for ever to send its own.
void relayPieces(MpiLink& link, const std::string& piece, std::optional<OutputFile>& file) {
  link.agree();
  std::exception_ptr failed;
  link.relayToFirst(piece, [&](std::string_view part) {
    if (failed) return;
    try {
      file->put(part);
    } catch (...) {
      failed = std::current_exception();
    }
  });
  if (failed) std::rethrow_exception(failed);
}

// Each process formats its objects' lines; the first writes the head and its own, then
// every other process's in turn.
void writeResult(MpiLink& link, ResultWriter writer, Outputs& outputs) {
  std::string piece;
  if (link.isFirst()) {
    writer.writeHead(outputs.result->stream());
    writer.writeObjects(outputs.result->stream());
  } else {
    std::ostringstream text;
    writer.writeObjects(text);
    piece = std::move(text).str();
  }
  relayPieces(link, piece, outputs.result);
}

// Each process labels its own objects, by the members of its share.
void writeLabels(MpiLink& link, const UKMeans& run, UData& reader, Outputs& outputs) {
  std::string piece;
  if (link.isFirst()) {
    outputs.labels->put("object_id,cluster\n");
    writeLabelRows(*outputs.labels, run.getClusters(), reader);
  } else {
    TextPiece rows;
    writeLabelRows(rows, run.getClusters(), reader);
    piece = rows.take();
  }
  relayPieces(link, piece, outputs.labels);
}

uint64_t datasetSampleCount(MpiLink& link, UData& reader) {
  uint64_t samples = 0;
  if (const RecordStore* records = reader.records()) {
    samples = records->getSampleCount();
  } else {
    reader.rewind();
    while (reader.hasNext()) samples += reader.readNextRecord().sampleCount;
  }
  link.agree();
  return link.sumOverShares(samples);
}

// Every process stops with the same status; only the first writes the line.
int runReportingOnFirst(MpiLink& link, int argc, char** argv) {
  try {
    try {
      return runShared(link, argc, argv);
    } catch (const AgreedFailure&) {
      throw;
    } catch (const Failure& failure) {
      link.stopWith(failure);
    } catch (const std::bad_alloc&) {
      link.stopWith(Failure(Failure::badInput, "not enough memory", ""));
    }
  } catch (const AgreedFailure& agreed) {
    if (link.isFirst()) throw Failure(agreed);
    return agreed.getStatus();
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define RAVLEK_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAVLEK_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef RAVLEK_UNDER_ADDRESS_SANITIZER
// MPI's libraries keep thousands of allocations past MPI_Finalize, many in plugins already
// unloaded by then, which no suppression by library can name: the leak check would fail
// every run of this program under the sanitizers. The other checks stay on.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
#endif

int main(int argc, char** argv) {
  MpiSession session(argc, argv);
  MpiLink link;
  // Only the first process reports; the others stop with the same status, silently.
  return runReportingFailures(program, [&] { return runReportingOnFirst(link, argc, argv); });
}
