#pragma once

#include <concepts>
#include <cstdint>
#include <vector>

#include "RecordStore.h"
#include "RunSettings.h"
#include "UCluster.h"
#include "UData.h"

// An assignment rule decides where one sample (variant A) or one whole object (variants B
// to E) goes. It sees the objects only as records (ObjectRecord), whether the reader holds
// them in memory or hands them out one at a time, and has these steps, each spelled out
// even where it does nothing, so that a misspelled or mismatched step is an error rather
// than a step silently skipped:
// - prepare(reader, clusters): once after seeding, with the seeded clusters;
// - beginPass(clusters): at the start of every pass, with the centroids of that pass;
// - assign: within a pass, once for every object (or sample), returning its cluster; it may
//   run for different objects at the same time and touches nothing shared but the
//   per-thread scratch it is given;
// - charge: the cost of an object (or sample) in the cluster it went to, with the centroids
//   of the pass that chose it; const;
// - collect(scratch): after a pass, once for every thread's scratch;
// - finish(report): once after the last pass, adding what only the rule knows.
// `row` is the object's reading position in the file. A sample-level rule is given each
// sample with its index among all samples, and may also answer for all the samples of an
// object at once (keepsObject: they keep their clusters without being read); otherwise
// each is assigned and closeObject follows the object's last.
template <class Rule>
concept HasRunSteps = requires(Rule& rule, UData& reader, const std::vector<UCluster>& clusters,
                               RunReport& report) {
  { rule.prepare(reader, clusters) } -> std::same_as<void>;
  { rule.beginPass(clusters) } -> std::same_as<void>;
  { rule.finish(report) } -> std::same_as<void>;
};
template <class Rule>
concept AssignsObjects = requires(Rule& rule, const Rule& constRule, const ObjectRecord& object,
                                  uint32_t row, const std::vector<UCluster>& clusters,
                                  typename Rule::Scratch& scratch) {
  { rule.assign(object, row, clusters, scratch) } -> std::same_as<uint32_t>;
  { constRule.charge(object, row, row, clusters) } -> std::same_as<double>;
  { rule.collect(scratch) } -> std::same_as<void>;
};
template <class Rule>
concept AssignsSamples = requires(Rule& rule, const Rule& constRule, const float* sample,
                                  double probability, uint64_t index,
                                  const std::vector<UCluster>& clusters,
                                  typename Rule::Scratch& scratch) {
  { rule.assignSample(sample, probability, index, clusters, scratch) } -> std::same_as<uint32_t>;
  { constRule.chargeSample(sample, probability, uint32_t{0}, clusters) } -> std::same_as<double>;
  { constRule.keepsObject(uint32_t{0}) } -> std::same_as<bool>;
  { rule.closeObject(uint32_t{0}, scratch) } -> std::same_as<void>;
  { rule.collect(scratch) } -> std::same_as<void>;
};
// A rule whose assign reads nothing of the record but its row (its tables hold all it
// needs) says so: a schedule that would read a record only to hand it over may then hand
// over an empty one.
template <class Rule>
concept AssignsFromRowAlone = AssignsObjects<Rule> && Rule::assignsFromRowAlone;
// What a pass schedule needs of a rule.
template <class Rule>
concept AssignsInPasses = AssignsObjects<Rule> || AssignsSamples<Rule>;
template <class Rule>
concept AssignmentRule = HasRunSteps<Rule> && AssignsInPasses<Rule>;
