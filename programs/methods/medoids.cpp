// ravlek-medoids: K medoids among the uncertain objects of a dataset under an expected
// distance between objects (MedoidSearch), written as the suite's result file with the
// tables and summary the single runs write.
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

const char* const program = "ravlek-medoids";

// The two words of the distance row also stand in run(), in the list given to choiceValue and in
// the summary; all three places have to agree.
constexpr auto options = joinedOptions(
    {
        {"clusters", 'k', "N", "the number of medoids, instead of the file k"},
        {"distance", 0, "expected|expected-squared",
         "the distance between two objects: the expected\n"
         "distance over their sample pairs (expected, the\n"
         "default) or the expected squared distance, from\n"
         "the expected points and spreads (faster)"},
        outputOption,
        labelsOption,
        {"centroids", 0, "FILE", "also write the medoids as CSV:\ncluster,cost,x1,...,xD"},
        summaryOption,
        verboseOption,
        distanceMemoryOption,
    },
    readingOptions);

const ProgramSpec programSpec{
    program,
    "[DATASET]",
    "UK-medoids (Gullo, Ponti and Tagarelli, 2008): chooses k of the uncertain objects\n"
    "of DATASET (without it, of the first dataset that rundm.ini names) as medoids and\n"
    "puts every object in the cluster of its nearest medoid, so that the sum of the\n"
    "distances of the objects to their medoids is least: a deterministic build, then\n"
    "the best swap of a medoid for another object as long as one lowers the sum (as\n"
    "PAM does; the change of every swap of an object is computed for all medoids at\n"
    "once). Writes the result file (every sample in its object's cluster; each\n"
    "cluster's line holds its cost and its medoid's expected point). Without -k, k is\n"
    "read from the file k. DATASET may also be a table (see --format); - reads\n"
    "standard input.\n",
    1,
    options,
    "Exit status: 0 done; 2 bad input or options; 3 an output could not be written.\n"};

// Everything that can be refused cheaply, the options, k and the output paths, is settled before
// readObjects loads the samples.
int run(const CommandLine& line) {
  if (line.answeredHelpOrVersion(std::cout)) return 0;
  // Not const, because takeDistanceMemory still adds to it. It must outlive the run below, which
  // keeps a reference to it.
  MethodOptions common = MethodOptions::from(line);
  takeDistanceMemory(line, common);
  const std::optional<uint32_t> givenK = line.unsignedValue("clusters", 1);
  // choiceValue gives the position in the list, so 0 is expected and 1 is expected-squared; an
  // absent option counts as 0. Reordering the list would swap the two meanings.
  const ObjectDistanceKind kind =
      line.choiceValue("distance", {"expected", "expected-squared"}).value_or(0) == 0
          ? ObjectDistanceKind::expected
          : ObjectDistanceKind::expectedSquared;
  MethodRun method(program, common);
  // The file k is read only when the option is absent, so a run with -k needs no such file.
  const uint32_t k = givenK ? *givenK : readClusterCount("-k");
  // Medoids are objects of the dataset, so k cannot exceed their number: with 10 objects a k of 10
  // passes and 11 fails. The count comes from the reader that the constructor set up, which is why
  // the test stands after it.
  if (k > method.getObjectCount()) {
    throw Failure(Failure::badInput,
                  "expected at most " + std::to_string(method.getObjectCount()) +
                      " medoids (the dataset's objects), found '" + std::to_string(k) + "'",
                  "-k");
  }
  method.createOutputs();
  const auto start = std::chrono::steady_clock::now();
  const UncertainObjects& objects = method.readObjects();
  // The byte limit bears on whether the pairwise distances are tabled or computed on demand;
  // medoids.tabled tells which it was.
  const MedoidsRun medoids =
      clusterAroundMedoids(objects, k, kind, common.distanceTableBytes(), common.threads);
  const MedoidClustering& found = medoids.found;
  const ObjectClustering& clustering = medoids.clustering;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

  std::string medoidList = "[";
  for (const uint32_t medoid : found.medoids) {
    // The text is longer than its bracket once a number is in, so commas come only between
    // numbers: medoids 3 and 7 give [3,7]. The same text serves the verbose line and, as a JSON
    // array, the summary.
    if (medoidList.size() > 1) medoidList += ',';
    medoidList += std::to_string(medoid);
  }
  medoidList += "]";
  if (common.verbose) {
    std::cerr << program << ": " << method.getDatasetName() << ": " << seconds.count() << " s, k "
              << k << ", total distance " << found.totalDistance << ", swaps " << found.swaps
              << ", medoids (objects from 0) " << medoidList
              << (medoids.tabled ? ", distances tabled" : ", distances on demand") << std::endl;
  }
  // Values enter the summary as they stand: the distance is a word and needs jsonString, while the
  // list, the count and the true or false are JSON already.
  method.finish(
      clustering, "uk-medoids",
      {{"distance",
        jsonString(kind == ObjectDistanceKind::expected ? "expected" : "expected-squared")},
       {"medoids", medoidList},
       {"swaps", std::to_string(found.swaps)},
       {"distances_tabled", medoids.tabled ? "true" : "false"}},
      seconds.count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Parsing happens inside the lambda too, so its failures are reported the same way as those of
  // run.
  return runReportingFailures(program, [&] {
    const CommandLine line(programSpec, argc, argv);
    return run(line);
  });
}
