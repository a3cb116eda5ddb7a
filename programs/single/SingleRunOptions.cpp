/*
 * Defines the options and help text of the single-run programs and turns a parsed command line
 * into settings. The spec from programSpec is what the command line is parsed with, and from then
 * reads the values out of it into one struct. After that the struct is only read: runSettings
 * hands the engine its part, and namedOutputs lists the files whose paths need checking.
 */
#include "SingleRunOptions.h"

#include "SeedingOptions.h"

namespace {

constexpr auto options = joinedOptions(
    {
        {"clusters", 'k', "N", "the number of clusters, instead of the file k"},
        outputOption,
        {"init", 0, "first|kmeans++",
         "seeding: the first samples of the first objects\n"
         "(first, the default) or k-means++ among the\n"
         "objects' first samples"},
        {"seed", 0, "N",
         "the seed of k-means++ (default 0); a seed gives\nthe same centroids on every machine"},
        restartsOption,
        {"max-passes", 0, "N", "stop the run after N passes, with a note"},
        {"labels", 0, "FILE",
         "also write each object's cluster as CSV:\nobject_id,cluster (-1: in no cluster)"},
        {"centroids", 0, "FILE", "also write the centroids as CSV:\ncluster,cost,x1,...,xD"},
        {"verbose", 'v', nullptr, "report seconds, passes, total cost and K on\nstandard error"},
        {"progress", 0, nullptr,
         "show every pass on standard error (the default\nwhen it is a terminal)"},
        {"no-progress", 0, nullptr, "do not show the passes"},
    },
    readingOptions, {summaryOption});

const char* const description =
    "Clusters the uncertain objects of DATASET (without it, of the first dataset that\n"
    "rundm.ini names) into k clusters and writes the result file. Without -k, k is read\n"
    "from the file k. The console shows the clustering time in clock ticks.\n"
    "DATASET may also be a table of points or of samples (CSV, TSV or blank-separated;\n"
    "see --format), and - reads standard input. Every output may be - for standard\n"
    "output (one at most; the console line then goes to standard error).\n";

const char* const epilogue =
    "Exit status: 0 done; 2 bad input or options; 3 an output could not be written;\n"
    "1 and 255 for the data model's own faults.\n";

}  // namespace

ProgramSpec SingleRunOptions::programSpec(const char* program, const char* variantLine) {
  // The variant's line leads the description; the texts live as long as the process.
  static std::string text;
  // The spec is given a pointer into this static string. A second call assigns the string again
  // and can invalidate the pointer handed out before, so one call per process is the rule.
  text = std::string(variantLine) + "\n\n" + description;
  return ProgramSpec{program, "[DATASET]", text.c_str(), 1, options, epilogue};
}

SingleRunOptions SingleRunOptions::from(const CommandLine& line, bool errorIsTerminal) {
  SingleRunOptions o;
  o.takeDataset(line);
  o.clusterCount = line.unsignedValue("clusters", 1);
  o.takeResultFile(line);
  // takeSeedingOptions fills a RunSettings, so a temporary one receives the values and the three
  // seeding fields are copied out of it.
  RunSettings seeding;
  takeSeedingOptions(line, seeding);
  o.seeding = seeding.seeding;
  o.seed = seeding.seed;
  o.restarts = seeding.restarts;
  // Without the option the value is 0, which stands for no limit.
  o.maxPasses = line.unsignedValue("max-passes", 1).value_or(0);
  o.takeTableFiles(line);
  // --no-progress wins over both --progress and a terminal. Without either option, the terminal
  // decides.
  o.progress = !line.has("no-progress") && (line.has("progress") || errorIsTerminal);
  o.takeReading(line);
  o.takeSummaryFile(line);
  o.writesStandardOutput();
  return o;
}

// Builds a new object on each call. The pass callback is not set here; a caller that wants one
// adds it to its own copy.
RunSettings SingleRunOptions::runSettings() const {
  RunSettings settings;
  settings.maxPasses = maxPasses;
  settings.seeding = seeding;
  settings.seed = seed;
  settings.restarts = restarts;
  settings.threads = threads;
  return settings;
}

std::vector<NamedOutput> SingleRunOptions::namedOutputs(const std::string& datasetName) const {
  std::vector<NamedOutput> outputs;
  if (labelsFile) outputs.push_back({"--labels", *labelsFile});
  if (centroidsFile) outputs.push_back({"--centroids", *centroidsFile});
  if (summaryFile) outputs.push_back({"--summary", *summaryFile});
  // Without outputs named by options, the result file is left to its writer as it always
  // was; beside them, it is checked too, so that no output replaces another.
  if (resultFile || !outputs.empty()) {
    // The result file goes first in the list, labelled by how it was named. With only --labels L
    // given, the list is the default result file, then L; with only -o R it is R alone.
    outputs.insert(outputs.begin(),
                   {resultFile ? "-o" : "the result file", resultFileFor(datasetName)});
  }
  return outputs;
}
