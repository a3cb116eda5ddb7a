#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "ExperimentMethods.h"
#include "ExperimentScores.h"
#include "GeneratorOptions.h"
#include "RunSettings.h"

// An output of the experiment that is the input file (the same file under any name) is a
// Failure with status 2: the exact points would be lost. The generator checks its own files.
void refuseToOverwrite(const std::string& input, const std::string& output);

// One accuracy experiment in the generator options' output directory: the datasets as
// ravlek-gen makes them (with rundm.ini and k); the real and rand datasets clustered with
// variant A as ravlek-batch clusters them; the uncertain dataset clustered by every
// variant into a result file of its own, NAME.data.X.ret; per variant the run list
// runv.X.ini that names that file as the test file, and runv.ini naming variant D's; and
// every variant's clustering and the rand one scored against the real one, as kestrum
// scores them; with a class column, every clustering also against the true classes. Every
// clustering is seeded by the same settings (seeding, restarts); with
// k-means++ its seed is the generator's.
class Experiment {
 public:
  // `clustering`: the seeding, restarts and threads of every run (its seed is ignored).
  Experiment(GeneratorOptions generation, RunSettings clustering)
      : generation(std::move(generation)), clustering(std::move(clustering)) {
    this->clustering.seed = this->generation.seed;
  }

  // The generator's notes (a counts row, skipped columns) and one line for K lowered by
  // seeding go to `notes`. Bad input is a Failure
  // with status 2, an unwritable file one with status 3.
  ExperimentScores run(std::ostream& notes);

  // Methods whose rows the run adds after the variants'.
  void addMethods(ExperimentMethods chosen) { methods = std::move(chosen); }

  // The file names within the directory.
  static std::string resultFileOf(const std::string& name, char variant);
  static std::string runListOf(char variant);
  // Every file a run writes in its directory, the datasets included.
  std::vector<std::string> outputFiles() const;

 private:
  std::string inDirectory(const std::string& file) const;
  // A cycle is noted on standard error, as the programs do; a lowered K is kept for one
  // note of the whole experiment.
  Scores cluster(const RunVariant& variant, const std::string& dataset,
                 const std::string& result) const;
  void writeRunList(const std::string& file, const std::string& test) const;
  void score(char variant, Scores& test, Scores& rand) const;
  void scoreAgainstClasses(ExperimentScores& scores) const;
  void noteLoweredK(std::ostream& notes) const;
  Scores clusterWithMethod(ExperimentMethods::Method method) const;
  Scores scoreFile(const std::string& result) const;

  GeneratorOptions generation;
  RunSettings clustering;
  ExperimentMethods methods;
  // The fewest clusters a clustering of this experiment was left with when seeding lowered
  // K; UINT32_MAX when none did.
  mutable uint32_t fewestClusters = UINT32_MAX;
};
