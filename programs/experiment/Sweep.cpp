#include "Sweep.h"

#include <atomic>
#include <exception>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>

#include "Experiment.h"
#include "ThreadTeam.h"

namespace fs = std::filesystem;

std::string Sweep::runDirectoryOf(size_t radius, uint32_t seed) {
  return "radius-" + std::to_string(radius + 1) + "-seed-" + std::to_string(seed);
}

std::vector<SweepPoint> Sweep::run(std::ostream& notes) {
  const fs::path runs = fs::path(options.outputDirectory) / sweepRunDirectory();
  const size_t runCount = options.radii.size() * options.seeds;
  std::vector<ExperimentScores> scores(runCount);
  std::vector<std::exception_ptr> failures(runCount);
  std::ostringstream firstNotes;
  RunSettings clustering = options.clusteringSettings();
  // Each run's passes on the thread that makes it: the runs themselves fill the cores.
  clustering.threads = 1;

  const auto makeRun = [&](size_t index) {
    const size_t radius = index / options.seeds;
    const uint32_t seed = static_cast<uint32_t>(index % options.seeds) + 1;
    GeneratorOptions generation = options.generation;
    generation.radiusRelative = true;
    generation.radius = options.radii[radius];
    generation.seed = seed;
    const fs::path directory = runs / runDirectoryOf(radius, seed);
    generation.outputDirectory = directory.string();
    std::ostringstream laterNotes;
    scores[index] = Experiment(generation, clustering).run(index == 0 ? firstNotes : laterNotes);
    if (index + 1 != runCount) {
      std::error_code ignored;  // a directory left behind costs space, not a result
      fs::remove_all(directory, ignored);
    }
  };

  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const auto worker = [&] {
    for (size_t index = next++; index < runCount && !failed; index = next++) {
      try {
        makeRun(index);
      } catch (...) {
        failures[index] = std::current_exception();
        failed = true;
      }
    }
  };
  const uint32_t threads = options.threads != 0 ? options.threads : ThreadTeam::availableCores();
  std::vector<std::thread> team;
  for (uint32_t t = 1; t < threads && t < runCount; ++t) team.emplace_back(worker);
  worker();
  for (std::thread& thread : team) thread.join();
  notes << firstNotes.str();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }

  std::vector<SweepPoint> points;
  for (size_t r = 0; r < options.radii.size(); ++r) {
    SweepPoint point{options.radii[r], {}};
    for (uint32_t s = 0; s < options.seeds; ++s)
      point.runs.push_back(scores[r * options.seeds + s]);
    points.push_back(std::move(point));
  }
  return points;
}
