// ravlek-fdbscan: density-based clustering of the uncertain objects of a dataset
// (DensityClustering), the objects in no cluster written as a cluster of their own, the
// last one.
#include <cfloat>
#include <chrono>
#include <iostream>

#include "MethodOptions.h"
#include "MethodRun.h"
#include "ProcessWrapper.h"
#include "ThreadCount.h"

namespace {

const char* const program = "ravlek-fdbscan";

// The names in these rows are the ones run() asks the command line for, so a row renamed here has
// to be renamed there too.
constexpr auto options = joinedOptions(
    {
        {"eps", 0, "X", "the neighbourhood's radius epsilon (above 0)"},
        {"min-pts", 0, "N",
         "the neighbours a core object has, itself among\nthem (at least 1; default 5)"},
        {"threshold", 0, "P",
         "the probability, in (0, 1], that makes an object\n"
         "core and a neighbour reachable (default 0.5)"},
        outputOption,
        labelsOption,
        {"centroids", 0, "FILE",
         "also write the clusters' centres (the mean of\ntheir expected points) as CSV:\n"
         "cluster,cost,x1,...,xD"},
        summaryOption,
        verboseOption,
    },
    readingOptions);

const ProgramSpec programSpec{
    program,
    "--eps X [DATASET]",
    "FDBSCAN (Kriegel and Pfeifle, 2005): density-based clustering of the uncertain\n"
    "objects of DATASET (without it, of the first dataset that rundm.ini names). Two\n"
    "objects are neighbours with the probability that they lie within epsilon: the\n"
    "weight of their sample pairs that do. An object is core when the probability\n"
    "that at least min-pts objects (itself among them) are its neighbours reaches the\n"
    "threshold; clusters grow as in DBSCAN from core objects to the objects that are\n"
    "their neighbours with at least that probability. Clusters are started from the\n"
    "core objects in file order; an object within reach of two clusters joins the one\n"
    "started first. The objects of no cluster (noise) form one more cluster, the last.\n"
    "Writes the result file (every sample in its object's cluster; each cluster's line\n"
    "holds its cost and centre). DATASET may also be a table (see --format).\n",
    1,
    options,
    "Exit status: 0 done; 2 bad input or options; 3 an output could not be written.\n"};

// Checks the option values before the dataset is opened, and creates the outputs before the
// samples are loaded, so a bad value or path is told before the long work. Failures leave as
// exceptions for the wrapper in main.
int run(const CommandLine& line) {
  if (line.answeredHelpOrVersion(std::cout)) return 0;
  DensitySettings settings;
  // DBL_MAX lets every finite radius above 0 through. An absent option comes back empty and
  // becomes a failure, as the radius has no default.
  const std::optional<double> epsilon = positiveNumber(line, "eps", DBL_MAX);
  if (!epsilon) {
    throw Failure(Failure::badInput, "expected the neighbourhood's radius: give --eps X",
                  "command line");
  }
  settings.epsilon = *epsilon;
  settings.minPoints = line.unsignedValue("min-pts", 1).value_or(5);
  // The bound itself is allowed: a threshold of 1 is valid, while 0 is refused.
  settings.threshold = positiveNumber(line, "threshold", 1.0).value_or(0.5);
  // Has to live as long as the run below, which holds a reference to these options and not a copy.
  const MethodOptions common = MethodOptions::from(line);
  MethodRun method(program, common);
  method.createOutputs();
  // The clock covers loading and clustering, but neither the opening of the dataset above nor the
  // writing in finish.
  const auto start = std::chrono::steady_clock::now();
  const UncertainObjects& objects = method.readObjects();
  const DensityRun density = clusterByDensity(objects, settings, common.threads);
  // The counts in found leave the noise out of clusterCount, while clustering holds it as one more
  // cluster. Both names refer into density, which must live until finish returns.
  const DensityClustering& found = density.found;
  const ObjectClustering& clustering = density.clustering;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (common.verbose) {
    std::cerr << program << ": " << method.getDatasetName() << ": " << seconds.count() << " s, "
              << found.clusterCount << " clusters, " << found.coreCount << " core objects, "
              << found.noiseCount << " noise objects, " << found.pairsCompared
              << " object pairs compared" << std::endl;
  }
  // Clusters are numbered from 0, so the noise cluster's number equals the count of density
  // clusters: with 3 of them, numbered 0 to 2, the noise is cluster 3. Without noise the field is
  // null.
  method.finish(clustering, "fdbscan",
                {{"eps", jsonNumber(settings.epsilon)},
                 {"min_pts", std::to_string(settings.minPoints)},
                 {"threshold", jsonNumber(settings.threshold)},
                 {"density_clusters", std::to_string(found.clusterCount)},
                 {"core_objects", std::to_string(found.coreCount)},
                 {"noise_objects", std::to_string(found.noiseCount)},
                 {"noise_cluster",
                  found.noiseCount > 0 ? std::to_string(found.clusterCount) : std::string("null")},
                 {"pairs_compared", std::to_string(found.pairsCompared)}},
                seconds.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is built inside the lambda, so that a failure in taking it apart reaches the
  // wrapper just as one from run does.
  return runReportingFailures(program, [&] {
    const CommandLine line(programSpec, argc, argv);
    return run(line);
  });
}
