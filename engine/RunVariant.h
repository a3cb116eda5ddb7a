#pragma once

#include <span>
#include <string_view>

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
  RunReport (*run)(UKMeans& run, UData& reader, const RunSettings& settings);
};

// A whole run with a fresh rule of type Rule.
template <AssignmentRule Rule>
RunReport runWithRule(UKMeans& run, UData& reader, const RunSettings& settings) {
  Rule rule;
  return run.run(rule, reader, settings);
}

// Every variant of the table also runs its passes over records held in memory; a rule
// that lost a step of that interface would quietly fall back to reading every pass.
#define RUN_VARIANT(letter, program, Rule, label) \
  static_assert(AssignsRecords<Rule>, "variant " #letter " needs record passes");
#include "RunVariants.def"
#undef RUN_VARIANT

inline constexpr RunVariant runVariants[] = {
#define RUN_VARIANT(letter, program, Rule, label) {letter, program, label, &runWithRule<Rule>},
#include "RunVariants.def"
#undef RUN_VARIANT
};

// The variant of that letter; a Failure (status 2) for any other letter.
const RunVariant& runVariantOf(char letter);
