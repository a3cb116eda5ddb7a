// ravlek-worlds: representative clusterings of possible worlds of the uncertain objects of
// a dataset (PossibleWorlds); the most representative is the program's result.
#include <cfloat>
#include <chrono>
#include <iostream>

#include "Failure.h"
#include "MethodOptions.h"
#include "MethodRun.h"
#include "ProcessWrapper.h"
#include "RunConfiguration.h"
#include "RunSummary.h"
#include "ThreadCount.h"

namespace {

const char* const program = "ravlek-worlds";

// run() looks these rows up by name, and the words of the base row return there in choiceValue and
// in the summary, so they have to change together.
constexpr auto options = joinedOptions(
    {
        {"worlds", 0, "M", "the possible worlds drawn (default 10)"},
        {"base", 0, "kmeans|fdbscan",
         "the method that clusters each world: k-means\n(the default) or density-based"},
        {"clusters", 'k', "N", "k-means: the number of clusters, instead of the\nfile k"},
        {"seed", 0, "N",
         "the seed of the worlds' draws (default 0); a seed\ngives the same worlds "
         "on every machine"},
        {"representatives", 0, "R",
         "the representatives chosen among the worlds'\n"
         "clusterings (default 1); with more than one,\n"
         "each is also written as RESULT.repR.ret"},
        {"eps", 0, "X", "fdbscan: the neighbourhood's radius (above 0)"},
        {"min-pts", 0, "N", "fdbscan: the neighbours of a core point (default 5)"},
        {"max-passes", 0, "N", "k-means: the most passes per world (default 1000)"},
        outputOption,
        labelsOption,
        {"centroids", 0, "FILE",
         "also write the result's cluster centres (the mean\nof their objects' expected points) as "
         "CSV:\ncluster,cost,x1,...,xD"},
        summaryOption,
        verboseOption,
    },
    readingOptions);

const ProgramSpec programSpec{
    program,
    "[DATASET]",
    "Representative clustering of possible worlds (Zuefle et al., 2014): draws M\n"
    "possible worlds of the uncertain objects of DATASET (without it, of the first\n"
    "dataset that rundm.ini names), each object taking one of its samples by its\n"
    "probability, clusters each world with the base method (k-means seeded with the\n"
    "first k distinct points, or density-based, noise last), compares the M\n"
    "clusterings by 1 - their adjusted Rand index and picks R representatives among\n"
    "them by k-medoids. A representative's representativeness is the share of the\n"
    "worlds it stands for. The most representative one is the result file (every\n"
    "sample in its object's cluster of that world); standard output lists every\n"
    "representative: its world, representativeness and file.\n",
    1,
    options,
    "Exit status: 0 done; 2 bad input or options; 3 an output could not be written.\n"};

// Puts the rank before the ending: out.ret with rank 2 gives out.rep2.ret, and out.txt gives
// out.txt.rep2.ret. A result sent to standard output has no file name to build on, so the
// dataset's name takes its place.
std::string representativeFile(const std::string& resultFile, const std::string& datasetName,
                               size_t rank) {
  std::string base = resultFile == OutputFile::standardOutputName ? datasetName : resultFile;
  // Asking for more than 4 characters keeps a name that is nothing but .ret whole, so that the
  // base never becomes empty.
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".ret") == 0) {
    base.resize(base.size() - 4);
  }
  return base + ".rep" + std::to_string(rank) + ".ret";
}

int run(const CommandLine& line) {
  if (line.answeredHelpOrVersion(std::cout)) return 0;
  WorldsSettings settings;
  settings.worlds = line.unsignedValue("worlds", 1).value_or(10);
  // choiceValue gives the position in the list: 0, also taken when the option is absent, is
  // k-means and 1 is the density base.
  settings.base = line.choiceValue("base", {"kmeans", "fdbscan"}).value_or(0) == 0
                      ? WorldBase::kMeans
                      : WorldBase::density;
  // Taken apart for either base, but used further down with k-means only.
  const std::optional<uint32_t> givenK = line.unsignedValue("clusters", 1);
  settings.seed = line.unsigned64Value("seed").value_or(0);
  settings.representatives = line.unsignedValue("representatives", 1).value_or(1);
  settings.maxPasses = line.unsignedValue("max-passes", 1).value_or(1000);
  // Representatives are picked among the worlds' clusterings, so 10 worlds allow 10 of them and
  // not 11. The text can be dereferenced here: the default of 1 never exceeds the worlds, which
  // are at least 1, so the option must have been given.
  if (settings.representatives > settings.worlds) {
    throw Failure(Failure::badInput,
                  "expected at most " + std::to_string(settings.worlds) +
                      " representatives (the worlds), found '" + *line.text("representatives") +
                      "'",
                  "--representatives");
  }
  // The radius is required for this base alone; with k-means neither eps nor min-pts is looked at.
  if (settings.base == WorldBase::density) {
    const std::optional<double> epsilon = positiveNumber(line, "eps", DBL_MAX);
    if (!epsilon) {
      throw Failure(Failure::badInput,
                    "the fdbscan base needs the neighbourhood's radius: give "
                    "--eps X",
                    "command line");
    }
    settings.density.epsilon = *epsilon;
    settings.density.minPoints = line.unsignedValue("min-pts", 1).value_or(5);
    // A world's objects are points: a pair is within epsilon or not.
    settings.density.threshold = 1.0;
  }
  // The run below refers to these options until it ends, so they must outlive it.
  const MethodOptions common = MethodOptions::from(line);
  MethodRun method(program, common);
  // Waits until the run exists, because the upper bound of k is the object count of the opened
  // dataset. The file k is read only without -k.
  if (settings.base == WorldBase::kMeans) {
    settings.k = givenK ? *givenK : readClusterCount("-k");
    if (settings.k > method.getObjectCount()) {
      throw Failure(Failure::badInput,
                    "expected at most " + std::to_string(method.getObjectCount()) +
                        " clusters (the dataset's objects), found '" + std::to_string(settings.k) +
                        "'",
                    "-k");
    }
  }
  // Made by the same calls as in MethodRun, so the names derived below belong to the result file
  // it opens.
  const std::string datasetName = common.datasetName(program);
  const std::string resultFile = common.resultFileFor(datasetName);
  std::vector<NamedOutput> further;
  // A single representative is the result file itself and needs no other. With more, the first is
  // written twice, as the result and as rep1.
  if (settings.representatives > 1) {
    // Ranks start at 1 and positions in further at 0: rep1 is further[0], rep2 is further[1].
    for (uint32_t r = 1; r <= settings.representatives; ++r) {
      further.push_back({"representative " + std::to_string(r) + "'s result file",
                         representativeFile(resultFile, datasetName, r)});
    }
  }
  method.createOutputs(further);
  // The clock takes in loading, clustering and the writing of the further files, but not the
  // result file, which finish writes later.
  const auto start = std::chrono::steady_clock::now();
  const UncertainObjects& objects = method.readObjects();
  // 2 to the power of 30 bytes, or 1 GiB. The limit is fixed here, as this program has no option
  // for it.
  settings.tableBytes = uint64_t{1} << 30;
  const WorldsRun worlds = clusterWorlds(objects, settings, common.threads);
  const RepresentativeClusterings& found = worlds.found;
  const std::vector<ObjectClustering>& clusterings = worlds.clusterings;
  // One index r joins the clustering, the file and the entry of found.representatives, so all
  // three must keep the same order, the most representative first.
  for (size_t r = 0; r < further.size(); ++r) {
    method.writeResult(method.furtherOutput(r), clusterings[r]);
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

  // When an output already goes to standard output, the list moves to standard error, so that its
  // lines do not mix with that output.
  std::ostream& console = common.writesStandardOutput() ? std::cerr : std::cout;
  std::string list = "[";
  for (size_t r = 0; r < found.representatives.size(); ++r) {
    const Representative& representative = found.representatives[r];
    // further is empty just when one representative was asked for, and its file is then the result
    // file.
    const std::string file = further.empty() ? resultFile : further[r].path;
    console << "representative " << r + 1 << ": world " << representative.world
            << ", representativeness " << representative.representativeness << ", " << file << '\n';
    // A comma goes in only once something follows the opening bracket, so the array neither starts
    // nor ends with one.
    if (list.size() > 1) list += ',';
    list += "{\"world\":" + std::to_string(representative.world) +
            ",\"representativeness\":" + jsonNumber(representative.representativeness) +
            ",\"file\":" + jsonString(file) + "}";
  }
  // The lines above end without a flush; one flush here brings them out before the verbose report
  // and before finish starts writing.
  console.flush();
  list += "]";
  if (common.verbose) {
    std::cerr << program << ": " << method.getDatasetName() << ": " << seconds.count() << " s, "
              << settings.worlds << " worlds, " << found.representatives.size()
              << " representatives" << std::endl;
  }
  // The front clustering is that of the most representative world. list is a finished JSON array
  // and goes in unquoted, unlike the base's name.
  method.finish(clusterings.front(), "possible-worlds",
                {{"worlds", std::to_string(settings.worlds)},
                 {"base", jsonString(settings.base == WorldBase::kMeans ? "kmeans" : "fdbscan")},
                 {"seed", std::to_string(settings.seed)},
                 {"representatives", list}},
                seconds.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Building the command line within the lambda lets its failures be reported like those of run.
  return runReportingFailures(program, [&] {
    const CommandLine line(programSpec, argc, argv);
    return run(line);
  });
}
