#pragma once

#include <span>
#include <string_view>

#include "ExpectedDistanceAssignment.h"
#include "ExpectedPointAssignment.h"
#include "ObjectAssignment.h"
#include "PrunedAssignment.h"
#include "RunSettings.h"
#include "SampleAssignment.h"
#include "UData.h"
#include "UKMeans.h"

// One run variant: its letter, the program that runs it, a label, and its whole run.
struct RunVariant {
  char letter;
  const char* program;
  const char* label;
  RunReport (*cluster)(UKMeans& clustering, UData& reader, const RunSettings& settings);
};

// A whole run with a fresh rule of type Rule; with settings.restarts above 1, that many
// runs, restart r seeded from settings.seed + r, of which `clustering` keeps the one of lowest
// total cost (the earliest of equal ones). First-sample seeding gives every restart the
// same centroids, so it runs once.
template <AssignmentRule Rule>
RunReport runWithRule(UKMeans& clustering, UData& reader, const RunSettings& settings) {
  const uint32_t restarts = settings.seeding == Seeding::kMeansPlusPlus ? settings.restarts : 1;
  if (restarts <= 1) {
    Rule rule;
    RunReport report = clustering.clusterWith(rule, reader, settings);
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
    RunReport report = candidate.clusterWith(rule, reader, restart);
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

// A rule that lost or misspelled a step is named here rather than deep in a template.
#define RUN_VARIANT(letter, program, Rule, label) \
  static_assert(AssignmentRule<Rule>, "variant " #letter " lacks a step of an assignment rule");
#include "RunVariants.def"
#undef RUN_VARIANT

inline constexpr RunVariant runVariants[] = {
#define RUN_VARIANT(letter, program, Rule, label) {letter, program, label, &runWithRule<Rule>},
#include "RunVariants.def"
#undef RUN_VARIANT
};

// The variant of that letter; a Failure (status 2) for any other letter.
const RunVariant& runVariantOf(char letter);
