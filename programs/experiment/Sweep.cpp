/*
 * Runs the experiment over the grid of models, swept values and seeds and gathers the scores by
 * grid point. A flat run index encodes model, value and seed; workers draw indices from a shared
 * counter and write to the slot of that index in vectors sized beforehand, so no lock is needed
 * and the order of the result does not depend on scheduling. Once the team is done, a stored
 * failure is rethrown, or the slots are regrouped into points.
 */
#include "Sweep.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <system_error>

#include "Experiment.h"
#include "ThreadBudget.h"
#include "ThreadTeam.h"

namespace fs = std::filesystem;

const char* modelName(UncertainDatasetWriter::SampleCentre model) {
  return model == UncertainDatasetWriter::SampleCentre::exact ? "exact" : "reported";
}

std::string Sweep::runDirectoryOf(size_t model, size_t value, uint32_t seed) const {
  const std::string prefix =
      options.models.empty() ? "" : std::string(modelName(models()[model])) + "-";
  const char* axis =
      options.sweepOver == ExperimentOptions::SweepOver::samples ? "samples-" : "radius-";
  // The value index counts from 0 and is shifted by one, while the seed already counts from 1:
  // with models listed, an exact model, value 1 and seed 3 give exact-radius-2-seed-3.
  return prefix + axis + std::to_string(value + 1) + "-seed-" + std::to_string(seed);
}

std::vector<double> Sweep::values() const {
  if (options.sweepOver == ExperimentOptions::SweepOver::radii) return options.radii;
  return std::vector<double>(options.sampleCounts.begin(), options.sampleCounts.end());
}

std::vector<UncertainDatasetWriter::SampleCentre> Sweep::models() const {
  if (!options.models.empty()) return options.models;
  return {options.generation.samplesAround};
}

namespace {

// The files the run wrote, and its directory if that leaves it empty: nothing else that
// may lie there (an input, say) is touched.
void removeRun(const Experiment& experiment, const fs::path& directory) {
  std::error_code ignored;  // a file left behind costs space, not a result
  // The overloads that take an error code do not throw on a file system error, and fs::remove
  // leaves a directory in place while it still has entries.
  for (const std::string& file : experiment.outputFiles()) fs::remove(directory / file, ignored);
  fs::remove(directory, ignored);
}

}  // namespace

std::vector<SweepPoint> Sweep::run(std::ostream& notes) {
  const fs::path runs = fs::path(options.outputDirectory) / sweepRunDirectory();
  const std::vector<double> swept = values();
  const std::vector<UncertainDatasetWriter::SampleCentre> modelList = models();
  const size_t pointCount = modelList.size() * swept.size();
  const size_t runCount = pointCount * options.seeds;
  const bool overSamples = options.sweepOver == ExperimentOptions::SweepOver::samples;
  std::vector<ExperimentScores> scores(runCount);
  std::vector<std::exception_ptr> failures(runCount);
  std::ostringstream firstNotes;
  RunSettings clustering = options.clusteringSettings();
  // Each run's passes on the thread that makes it: the runs themselves fill the cores.
  clustering.threads = 1;

  const auto makeRun = [&](size_t index) {
    // Seeds vary fastest, then values, then models. With 3 seeds and 2 values, index 10 is point
    // 3, hence model 1, value 1 and seed 2. Zero seeds give zero runs, so these divisions are not
    // reached.
    const size_t point = index / options.seeds;
    const size_t model = point / swept.size();
    const size_t value = point % swept.size();
    const uint32_t seed = static_cast<uint32_t>(index % options.seeds) + 1;
    GeneratorOptions generation = options.generation;
    generation.samplesAround = modelList[model];
    if (overSamples) {
      generation.samples = static_cast<uint32_t>(swept[value]);
    } else {
      generation.radiusRelative = true;
      generation.radius = swept[value];
    }
    generation.seed = seed;
    const fs::path directory = runs / runDirectoryOf(model, value, seed);
    generation.outputDirectory = directory.string();
    std::ostringstream laterNotes;
    Experiment experiment(generation, clustering);
    experiment.addMethods(options.methods);
    scores[index] = experiment.run(index == 0 ? firstNotes : laterNotes);
    if (index + 1 != runCount) removeRun(experiment, directory);
  };

  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const auto worker = [&] {
    // After a failure no further run is started, but runs already under way finish.
    for (size_t index = next++; index < runCount && !failed; index = next++) {
      try {
        makeRun(index);
      } catch (...) {
        // Kept by index, so that the calling thread can pick the lowest failed index, whichever
        // run failed first in time.
        failures[index] = std::current_exception();
        failed = true;
      }
    }
  };
  const uint32_t threads = budgetThreads(options.threads);
  // No more threads than runs, and at least one even for an empty grid.
  ThreadTeam team(static_cast<uint32_t>(std::min<size_t>(threads, std::max<size_t>(runCount, 1))));
  team.run([&](uint32_t) { worker(); });
  // Written before the rethrow, so the first run's notes come out even when a run failed.
  notes << firstNotes.str();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }

  std::vector<SweepPoint> points;
  for (size_t p = 0; p < pointCount; ++p) {
    SweepPoint point{swept[p % swept.size()], modelList[p / swept.size()], {}};
    for (uint32_t s = 0; s < options.seeds; ++s) {
      // The inverse of the decoding in makeRun: seed s + 1 of point p lies at p * seeds + s.
      point.runs.push_back(scores[p * options.seeds + s]);
    }
    points.push_back(std::move(point));
  }
  return points;
}
