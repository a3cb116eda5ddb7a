/*
 * Runs an accuracy experiment from generated datasets to scores, with files in the output
 * directory as the link between the steps. The generator writes the datasets, each clustering
 * reads one and writes a result file, and scoring reads the result files back by name. Hence the
 * fixed order: the real and rand results must be written and closed before anything is scored
 * against them. Costs and passes come straight from the runs, while the accuracy measures are
 * filled in afterwards.
 */
#include "Experiment.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include "Accuracy.h"
#include "AvailableMemory.h"
#include "ClassAgreement.h"
#include "DatasetLoad.h"
#include "DatasetRun.h"
#include "DistinctOutputs.h"
#include "Failure.h"
#include "Generator.h"
#include "MessageText.h"
#include "MethodClusterings.h"
#include "OutputFile.h"
#include "ReaderEnvironment.h"
#include "UData.h"
#include "UKMeans.h"
#include "UncertainObjects.h"

namespace {

namespace fs = std::filesystem;

const char* const program = "ravlek-experiment";
// The variant of the batch, which clusters the real and rand datasets.
const char batchVariant = 'A';
// The variant of ravlek, the suite's main program, whose run list is runv.ini.
const char mainVariant = 'D';

}  // namespace

void refuseToOverwrite(const std::string& input, const std::string& output) {
  requireOutputsDistinct({{input, "the input file"}}, {{output, "an output file"}});
}

// For example "set" and 'D' give "set.data.D.ret".
std::string Experiment::resultFileOf(const std::string& name, char variant) {
  return name + ".data." + variant + ".ret";
}

// Builds the names from the same pieces as run() and the methods it calls, so a file added or
// renamed there has to be changed here too. The labels file is listed only when the generator
// writes one, and method results only for the chosen methods.
std::vector<std::string> Experiment::outputFiles() const {
  const std::string name = generation.datasetName();
  std::vector<std::string> files{
      name + ".data",     name + ".real",     name + ".rand", "rundm.ini", "k",
      name + ".real.ret", name + ".rand.ret", "runv.ini"};
  if (generation.writesLabels()) files.push_back(name + ".labels");
  for (const RunVariant& variant : runVariants) {
    files.push_back(resultFileOf(name, variant.letter));
    files.push_back(runListOf(variant.letter));
  }
  for (const ExperimentMethods::Method method : methods.chosen) {
    files.push_back(name + ".data." + ExperimentMethods::keyOf(method) + ".ret");
  }
  return files;
}

std::string Experiment::runListOf(char variant) {
  return std::string("runv.") + variant + ".ini";
}

ExperimentScores Experiment::run(std::ostream& notes) {
  const std::string name = generation.datasetName();
  // Unlike outputFiles(), this leaves out the datasets, rundm.ini, k and the labels, which the
  // generator writes.
  std::vector<std::string> outputs{name + ".real.ret", name + ".rand.ret", "runv.ini"};
  for (const RunVariant& variant : runVariants) {
    outputs.push_back(resultFileOf(name, variant.letter));
    outputs.push_back(runListOf(variant.letter));
  }
  for (const ExperimentMethods::Method method : methods.chosen) {
    outputs.push_back(name + ".data." + ExperimentMethods::keyOf(method) + ".ret");
  }
  // Every name is checked before the generator starts, so a refusal comes before this run has
  // written anything.
  for (const std::string& output : outputs) {
    refuseToOverwrite(generation.inputFile, inDirectory(output));
  }

  Generator(generation).run(notes);
  ExperimentScores scores;
  // These two come first because their result files are the reference and the baseline that
  // score() and clusterWithMethod() read.
  scores.real = cluster(runVariantOf(batchVariant), name + ".real", name + ".real.ret");
  scores.rand = cluster(runVariantOf(batchVariant), name + ".rand", name + ".rand.ret");
  for (size_t v = 0; v < variantCount; ++v) {
    const RunVariant& variant = runVariants[v];
    scores.variants[v] = cluster(variant, name + ".data", resultFileOf(name, variant.letter));
    writeRunList(runListOf(variant.letter), resultFileOf(name, variant.letter));
  }
  // Same contents as runv.D.ini.
  writeRunList("runv.ini", resultFileOf(name, mainVariant));
  // Placed after the last call of cluster(), when the minimum it keeps is final. The methods below
  // do not change that minimum.
  noteLoweredK(notes);

  // A second loop, after all variants have been clustered. Each round fills one variant's accuracy
  // and writes the rand accuracy again.
  for (size_t v = 0; v < variantCount; ++v) {
    score(runVariants[v].letter, scores.variants[v], scores.rand);
  }
  // Clusters and scores in one step, which works because the real and rand results are already on
  // disk.
  for (const ExperimentMethods::Method method : methods.chosen) {
    scores.methods.push_back({ExperimentMethods::keyOf(method), ExperimentMethods::labelOf(method),
                              clusterWithMethod(method)});
  }
  // The reference against itself.
  scores.real.adjustedRand = scores.real.normalisedMutualInformation = 1;
  scores.real.bestMatch = scores.real.rankShare = 1;
  // Has to follow the loop over the methods: it fills scores.methods by index and needs one entry
  // there for each chosen method.
  if (generation.writesLabels()) scoreAgainstClasses(scores);
  return scores;
}

std::string Experiment::inDirectory(const std::string& file) const {
  return (fs::path(generation.outputDirectory) / file).string();
}

// Clusters one dataset with one variant and writes its result file. The returned Scores hold only
// cost, passes and expected distances; the accuracy fields are left for score() and
// scoreAgainstClasses().
Scores Experiment::cluster(const RunVariant& variant, const std::string& dataset,
                           const std::string& result) const {
  const std::string datasetPath = inDirectory(dataset);
  DatasetRun run(datasetPath);
  OutputFile resultFile(inDirectory(result), "the result file");
  const RunReport& report = run.cluster(variant, generation.clusters, clustering);
  const UKMeans& clustered = run.getClustering();
  // Keeps the smallest K over all calls: with 10 asked for and runs left with 10, 7 and 9, it ends
  // at 7. A K of 0 is passed over, since it would otherwise become the minimum. The member is
  // mutable because this method is const, so calls must not run at the same time.
  if (clustered.getK() != 0 && clustered.getK() < report.requestedK) {
    fewestClusters = std::min(fewestClusters, clustered.getK());
  }
  // K lowered is one line for the whole experiment (noteLoweredK).
  run.noteOutcome(program, datasetPath, DatasetRun::LoweredK::leftToCaller);
  run.writeResult(resultFile);
  // Closed here because scoring later opens the file by name and needs its full contents.
  resultFile.close();
  Scores scores;
  scores.cost = clustered.getTotalCost();
  scores.passes = report.passes;
  scores.expectedDistances = report.expectedDistances;
  return scores;
}

// One line for the whole experiment, however many of its clusterings lowered K.
void Experiment::noteLoweredK(std::ostream& notes) const {
  // The starting value still stands, so no clustering lowered K.
  if (fewestClusters == UINT32_MAX) return;
  notes << program << ": k is " << generation.clusters
        << " but the datasets have fewer distinct first samples: K was lowered, to "
        << fewestClusters
        << " at the least: " << printableText(inDirectory(generation.datasetName())) << std::endl;
}

// Every clustering, the exact points' included (the ceiling), against the classes of the
// labels file the generator wrote.
void Experiment::scoreAgainstClasses(ExperimentScores& scores) const {
  const std::string name = generation.datasetName();
  const std::string labelFile = inDirectory(name + ".labels");
  std::ifstream in(labelFile);
  if (!in) throw Failure(Failure::badInput, "cannot read the true classes", labelFile);
  std::vector<std::string> names;
  // Empty lines are kept as names too, so that the later lines do not move up a place.
  for (std::string line; std::getline(in, line);) names.push_back(line);
  const TrueClasses classes = TrueClasses::of(names);
  for (size_t v = 0; v < variantCount; ++v) {
    scores.variants[v].classes =
        agreementWithClasses(inDirectory(resultFileOf(name, runVariants[v].letter)), classes);
  }
  // The index m pairs a chosen method with its scores, which relies on run() having added them in
  // the order of methods.chosen.
  for (size_t m = 0; m < methods.chosen.size(); ++m) {
    scores.methods[m].scores.classes = agreementWithClasses(
        inDirectory(name + ".data." + ExperimentMethods::keyOf(methods.chosen[m]) + ".ret"),
        classes);
  }
  scores.rand.classes = agreementWithClasses(inDirectory(name + ".rand.ret"), classes);
  scores.real.classes = agreementWithClasses(inDirectory(name + ".real.ret"), classes);
}

// As the batch writes it: the test, real and rand result files, one per line, named
// relative to the directory, where kestrum runs.
void Experiment::writeRunList(const std::string& file, const std::string& test) const {
  const std::string name = generation.datasetName();
  // Only the list's own path gets the directory; the names inside stay bare. For variant D of
  // "set" the lines are set.data.D.ret, set.real.ret and set.rand.ret.
  OutputFile list(inDirectory(file), "the run list");
  for (const std::string& result : {test, name + ".real.ret", name + ".rand.ret"}) {
    list.put(result);
    list.put('\n');
  }
  list.close();
}

// A method's clustering of the uncertain dataset, its result file written and scored.
Scores Experiment::clusterWithMethod(ExperimentMethods::Method method) const {
  // Does for a method what cluster() and score() together do for a variant, with a reader of its
  // own. The reader has to outlive the clustering, because writing the result uses it again.
  const std::string name = generation.datasetName();
  const std::string result = name + ".data." + ExperimentMethods::keyOf(method) + ".ret";
  UData reader(inDirectory(name + ".data"), readerSettingsFromEnvironment());
  loadDataset(reader, clustering.threads);
  const UncertainObjects objects = UncertainObjects::readFrom(reader);
  // No more clusters than objects: 500 asked for with 50 objects gives 50. This reduction is not
  // recorded in fewestClusters and so brings no note.
  const uint32_t k = std::min(generation.clusters, objects.size());
  ObjectClustering clustered;
  Scores scores;
  // The medoids branch reports its swaps as passes; the other two leave passes at its default.
  if (method == ExperimentMethods::Method::medoids) {
    const MedoidsRun run =
        clusterAroundMedoids(objects, k, ObjectDistanceKind::expected,
                             defaultRecordMemory(uint64_t{1} << 30), clustering.threads);
    clustered = run.clustering;
    scores.passes = run.found.swaps;
  } else if (method == ExperimentMethods::Method::fdbscan) {
    // Takes a radius, a point count and a threshold instead of k, so the number of clusters asked
    // for has no influence here.
    clustered = clusterByDensity(objects, {methods.epsilon, methods.minPoints, methods.threshold},
                                 clustering.threads)
                    .clustering;
  } else {
    // Reached by any method other than the two above. It uses the generator's seed, as the
    // variants do, and keeps only the first of the clusterings returned.
    WorldsSettings settings;
    settings.worlds = methods.worlds;
    settings.seed = generation.seed;
    settings.k = k;
    // 2^30 bytes, which is 1 GiB.
    settings.tableBytes = uint64_t{1} << 30;
    clustered = clusterWorlds(objects, settings, clustering.threads).clusterings.front();
  }
  OutputFile resultFile(inDirectory(result), "the result file");
  writeClusteringResult(resultFile.stream(), reader, clustered);
  // measureAccuracy below is given this file by name, so it has to be complete by now.
  resultFile.close();
  scores.cost = clustered.totalCost;
  const ResultNames names{inDirectory(result), inDirectory(name + ".real.ret"),
                          inDirectory(name + ".rand.ret")};
  const AccuracyRatios ratios = measureAccuracy(names, true);
  // Only the test side of the measurement is taken; the rand side was already stored by score().
  scores.rankShare = ratios.test;
  scores.bestMatch = ratios.testAgreement->bestMatch;
  scores.adjustedRand = ratios.testAgreement->adjustedRand;
  scores.normalisedMutualInformation = ratios.testAgreement->normalisedMutualInformation;
  return scores;
}

// The rand baseline is the same for every variant; it is measured with each.
void Experiment::score(char variant, Scores& test, Scores& rand) const {
  const std::string name = generation.datasetName();
  const ResultNames names{inDirectory(resultFileOf(name, variant)), inDirectory(name + ".real.ret"),
                          inDirectory(name + ".rand.ret")};
  const AccuracyRatios ratios = measureAccuracy(names, true);
  // Copies the accuracy fields alone, so the cost, passes and expected distances that cluster()
  // stored in the same Scores stay as they are.
  const auto take = [](Scores& scores, double ratio, const AgreementMeasures& measures) {
    scores.rankShare = ratio;
    scores.bestMatch = measures.bestMatch;
    scores.adjustedRand = measures.adjustedRand;
    scores.normalisedMutualInformation = measures.normalisedMutualInformation;
  };
  take(test, ratios.test, *ratios.testAgreement);
  take(rand, ratios.rand, *ratios.randAgreement);
}
