#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "UTuple.h"

class ThreadTeam;

// How the initial centroids are chosen.
enum class Seeding {
  // The first samples of the first objects in file order, duplicates skipped.
  firstSamples,
  // k-means++ over the objects' first samples, drawn from `RunSettings::seed`.
  kMeansPlusPlus,
  // `RunSettings::centroids` as they are: a fitted run's centroids, for one pass over new
  // objects.
  given,
};

// What a run tells after each pass, for a progress display.
struct PassReport {
  uint32_t pass = 0;
  // Centroids that the pass moved; 0 on the pass that ends the run.
  uint32_t centroidsMoved = 0;
};

// The parameters of one run. The defaults are the run the programs make without options.
struct RunSettings {
  // Passes after which the run stops even though centroids still move; 0: no limit.
  uint32_t maxPasses = 0;
  Seeding seeding = Seeding::firstSamples;
  // The seed of the k-means++ draws; a seed gives the same centroids on every machine.
  uint64_t seed = 0;
  // Seeding::given: the centroids (distinct, of the dataset's dimension); k becomes their
  // number.
  std::vector<UTuple> centroids;
  // Runs made from different seeds, of which the one of lowest total cost is kept (ties to
  // the earliest); with k-means++, restart r draws from seed + r. At least 1.
  uint32_t restarts = 1;
  // Threads for the parse of the text and for the passes; 0: not chosen, as many as each
  // gives work for, at most every core (ThreadBudget.h says what every count means).
  uint32_t threads = 0;
  // The run's team, shared with the parse and the result writing; nullptr: the passes make
  // a team of their own.
  ThreadTeam* team = nullptr;
  // Called after every pass; may be empty.
  std::function<void(const PassReport&)> onPass;
};

// How a run ended.
struct RunReport {
  uint32_t passes = 0;
  // The centroids returned to an earlier set: the run would have repeated itself for ever.
  bool stoppedOnCycle = false;
  // RunSettings::maxPasses passes were made and centroids still moved.
  bool stoppedAtPassLimit = false;
  // The K the run was asked for, before seeding lowered it to the distinct seeds.
  uint32_t requestedK = 0;
  // Variant C: the (object, cluster) pairs whose distance its bounds let it skip.
  std::optional<uint64_t> pruneCount;
  // Variants C and E: the expected distances computed to decide the assignments.
  std::optional<uint64_t> expectedDistances;
  // The restarts made, the one kept (from 0), and the passes of all of them together.
  uint32_t restarts = 1;
  uint32_t keptRestart = 0;
  uint64_t passesOfAllRestarts = 0;
};
