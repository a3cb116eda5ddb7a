#pragma once

#include <span>
#include <string_view>

#include "BestOfRestarts.h"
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

// A whole run with a fresh rule of type Rule, and restarts as bestOfRestarts makes them.
template <AssignmentRule Rule>
RunReport runWithRule(UKMeans& clustering, UData& reader, const RunSettings& settings) {
  return bestOfRestarts<Rule>(clustering, settings,
                              [&](UKMeans& run, Rule& rule, const RunSettings& restart) {
                                return run.clusterWith(rule, reader, restart);
                              });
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
