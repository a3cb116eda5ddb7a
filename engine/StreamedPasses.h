#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "AssignmentRule.h"
#include "CoordinateSums.h"
#include "RecordStore.h"
#include "UCluster.h"
#include "UData.h"
#include "UTuple.h"

// The passes of a run over a reader that does not hold every record: each pass rewinds the
// reader and takes the objects one at a time, in file order, as records from its staging
// buffer. Every object (or sample) is assigned, charged to the cluster it went to, which
// gains its sample ids, and added to that cluster's sums, so members and costs are those of
// every pass and the last one leaves them in place. Without records in memory a rule keeps
// no slack for a whole object, so every sample of every object is assigned.
template <class Rule>
requires AssignsInPasses<Rule>
class StreamedPasses {
 public:
  static constexpr bool bySample = AssignsSamples<Rule>;

  explicit StreamedPasses(UData& reader) : reader(reader) {}

  // One pass: assigns every unit, charges it and leaves every cluster's coordinate sums in
  // `sums` (dimension set, zero at the start) and its sample count in `counts`.
  void computeSums(Rule& rule, std::vector<UCluster>& clusters, std::vector<UTuple>& sums,
                   std::vector<uint64_t>& counts) {
    std::fill(counts.begin(), counts.end(), 0);
    reader.rewind();
    uint64_t firstSample = 0;
    for (uint32_t row = 0; reader.hasNext(); ++row) {
      const ObjectRecord object = reader.readNextRecord();
      assignObject(rule, object, row, firstSample, clusters, scratch,
                   [&](uint32_t cluster, const float* coordinates, uint32_t samples) {
                     UTuple& sum = sums[cluster];
                     coordinatesums::addStretch(sum.coordinateData(), sum.getDimension(),
                                                coordinates, samples);
                     counts[cluster] += samples;
                   });
      firstSample += object.sampleCount;
    }
    rule.collect(scratch);
  }
  // Every pass has left them in place.
  void fillMembersAndCosts(const Rule&, std::vector<UCluster>&) {}

  // Assigns one object (or each of its samples, the first of index `firstSample` among all
  // samples), charges the cluster it goes to and adds the sample ids to its members; each
  // sample or whole object assigned is handed to add(cluster, coordinates, sample count).
  // Returns the cluster of the object's last assignment, 0 for a sample-level rule and an
  // object without samples.
  template <class Add>
  static uint32_t assignObject(Rule& rule, const ObjectRecord& object, uint32_t row,
                               uint64_t firstSample, std::vector<UCluster>& clusters,
                               typename Rule::Scratch& scratch, const Add& add) {
    uint32_t chosen = 0;
    if constexpr (bySample) {
      for (uint32_t s = 0; s < object.sampleCount; ++s) {
        const float* sample = object.sample(s);
        const double probability = object.sampleProbability(s);
        chosen = rule.assignSample(sample, probability, firstSample + s, std::as_const(clusters),
                                   scratch);
        UCluster& cluster = clusters[chosen];
        cluster.addCost(rule.chargeSample(sample, probability, chosen, std::as_const(clusters)));
        cluster.addMember(object.sampleId(s));
        add(chosen, sample, 1);
      }
      rule.closeObject(row, scratch);
    } else {
      chosen = rule.assign(object, row, std::as_const(clusters), scratch);
      UCluster& cluster = clusters[chosen];
      cluster.addCost(rule.charge(object, row, chosen, std::as_const(clusters)));
      for (uint32_t s = 0; s < object.sampleCount; ++s) cluster.addMember(object.sampleId(s));
      if (object.sampleCount > 0) add(chosen, object.coordinates, object.sampleCount);
    }
    return chosen;
  }

 private:
  UData& reader;
  typename Rule::Scratch scratch;
};
