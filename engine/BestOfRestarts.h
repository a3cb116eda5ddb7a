#pragma once

#include <cstdint>
#include <utility>

#include "RunSettings.h"
#include "UKMeans.h"

// A whole run with a fresh rule of type Rule, `runOnce(run, rule, settings)` making one;
// with k-means++ and settings.restarts above 1, that many runs, restart r seeded from
// settings.seed + r, of which `clustering` keeps the one of lowest total cost (the earliest
// of equal ones). First-sample seeding gives every restart the same centroids, so it runs
// once. The runs of one process and those over shares of a dataset both go through here,
// so that they keep the same restart.
template <class Rule, class RunOnce>
RunReport bestOfRestarts(UKMeans& clustering, const RunSettings& settings, RunOnce&& runOnce) {
  const uint32_t restarts = settings.seeding == Seeding::kMeansPlusPlus ? settings.restarts : 1;
  if (restarts <= 1) {
    Rule rule;
    RunReport report = runOnce(clustering, rule, settings);
    report.passesOfAllRestarts = report.passes;
    return report;
  }
  const uint32_t k = clustering.getK();
  RunReport best;
  uint64_t passes = 0;
  for (uint32_t r = 0; r < restarts; ++r) {
    RunSettings restart = settings;
    restart.seed = settings.seed + r;
    UKMeans candidate(k);
    Rule rule;
    RunReport report = runOnce(candidate, rule, restart);
    passes += report.passes;
    if (r == 0 || candidate.getTotalCost() < clustering.getTotalCost()) {
      clustering = std::move(candidate);
      best = report;
      best.keptRestart = r;
    }
  }
  best.restarts = restarts;
  best.passesOfAllRestarts = passes;
  return best;
}
