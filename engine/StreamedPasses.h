#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "AssignmentRule.h"
#include "CoordinateSums.h"
#include "RecordStore.h"
#include "ThreadTeam.h"
#include "UCluster.h"
#include "UData.h"
#include "UTuple.h"

// The passes of a run over a reader that does not hold every record. Each pass rewinds the
// reader and has it stage the objects in file order, a block at a time, in its staging
// buffer of records; the team assigns and charges the block's units (objects, or samples
// for a sample-level rule) on every thread, and then, in file order, every unit's charge
// goes to the cost of the cluster it went to, its sample ids to the members and its
// coordinates to the sums. So members and costs are those of every pass, the last one
// leaves them in place, and every floating-point sum is formed in file order whatever the
// thread count. Without records in memory a rule keeps no slack for a whole object, so
// every sample of every object is assigned.
template <class Rule>
requires AssignsInPasses<Rule>
class StreamedPasses {
 public:
  static constexpr bool bySample = AssignsSamples<Rule>;

  StreamedPasses(UData& reader, uint32_t threadCount)
      : reader(reader), perThread(std::max(1u, threadCount)), team(std::max(1u, threadCount)) {}

  // One pass: assigns every unit, charges it and leaves every cluster's coordinate sums in
  // `sums` (dimension set, zero at the start) and its sample count in `counts`.
  void computeSums(Rule& rule, std::vector<UCluster>& clusters, std::vector<UTuple>& sums,
                   std::vector<uint64_t>& counts) {
    std::fill(counts.begin(), counts.end(), 0);
    reader.rewind();
    uint32_t firstRow = 0;
    uint64_t firstSample = 0;
    while (reader.hasNext()) {
      stageBlock();
      assignBlock(rule, std::as_const(clusters), firstRow, firstSample);
      addBlock(clusters, sums, counts);
      firstRow += static_cast<uint32_t>(firstSamples.size() - 1);
      firstSample += firstSamples.back();
    }
    for (ThreadState& state : perThread) rule.collect(state.scratch);
  }
  // Every pass has left them in place.
  void fillMembersAndCosts(const Rule&, std::vector<UCluster>&) {}

 private:
  // A block ends after this many objects, or after the object that reaches this many
  // samples: enough work for every thread, little enough to stay in cache.
  static constexpr uint32_t objectsPerBlock = 2048;
  static constexpr uint64_t samplesPerBlock = 16384;
  // Objects a thread claims at a time.
  static constexpr uint32_t objectsPerClaim = 32;

  // Stages the block's records in the reader and notes where each object's samples start
  // among the block's.
  void stageBlock() {
    const uint32_t objects = reader.stageNextObjects(objectsPerBlock, samplesPerBlock);
    firstSamples.resize(objects + 1);
    firstSamples[0] = 0;
    for (uint32_t object = 0; object < objects; ++object) {
      firstSamples[object + 1] = firstSamples[object] + reader.stagedRecord(object).sampleCount;
    }
    const uint64_t units = bySample ? firstSamples.back() : objects;
    chosen.resize(units);
    charges.resize(units);
  }

  void assignBlock(Rule& rule, const std::vector<UCluster>& clusters, uint32_t firstRow,
                   uint64_t firstSample) {
    const uint32_t objects = static_cast<uint32_t>(firstSamples.size() - 1);
    std::atomic<uint32_t> next{0};
    team.run([&](uint32_t thread) {
      typename Rule::Scratch& scratch = perThread[thread].scratch;
      for (uint32_t from; (from = next.fetch_add(objectsPerClaim)) < objects;) {
        const uint32_t to = std::min(objects, from + objectsPerClaim);
        for (uint32_t object = from; object < to; ++object) {
          assignObject(rule, clusters, object, firstRow + object, firstSample, scratch);
        }
      }
    });
  }

  void assignObject(Rule& rule, const std::vector<UCluster>& clusters, uint32_t object,
                    uint32_t row, uint64_t firstSample, typename Rule::Scratch& scratch) {
    const ObjectRecord record = reader.stagedRecord(object);
    if constexpr (bySample) {
      const uint64_t unit = firstSamples[object];
      for (uint32_t s = 0; s < record.sampleCount; ++s) {
        const float* sample = record.sample(s);
        const double probability = record.sampleProbability(s);
        const uint32_t j =
            rule.assignSample(sample, probability, firstSample + unit + s, clusters, scratch);
        chosen[unit + s] = j;
        charges[unit + s] = rule.chargeSample(sample, probability, j, clusters);
      }
      rule.closeObject(row, scratch);
    } else {
      const uint32_t j = rule.assign(record, row, clusters, scratch);
      chosen[object] = j;
      charges[object] = rule.charge(record, row, j, clusters);
    }
  }

  // The block's units in file order: charges, members, sums.
  void addBlock(std::vector<UCluster>& clusters, std::vector<UTuple>& sums,
                std::vector<uint64_t>& counts) const {
    const uint32_t dimension = reader.getDimension();
    const auto add = [&](uint32_t j, const float* coordinates, uint32_t samples) {
      coordinatesums::addStretch(sums[j].coordinateData(), dimension, coordinates, samples);
      counts[j] += samples;
    };
    for (uint32_t object = 0; object + 1 < firstSamples.size(); ++object) {
      const ObjectRecord record = reader.stagedRecord(object);
      if constexpr (bySample) {
        const uint32_t* cluster = chosen.data() + firstSamples[object];
        const double* charge = charges.data() + firstSamples[object];
        for (uint32_t s = 0; s < record.sampleCount; ++s) {
          clusters[cluster[s]].addCost(charge[s]);
          clusters[cluster[s]].addMember(record.sampleId(s));
        }
        // Samples in a row that went to one cluster are added as one stretch, in the same
        // order.
        for (uint32_t s = 0; s < record.sampleCount;) {
          uint32_t end = s + 1;
          while (end < record.sampleCount && cluster[end] == cluster[s]) ++end;
          add(cluster[s], record.sample(s), end - s);
          s = end;
        }
      } else {
        const uint32_t j = chosen[object];
        clusters[j].addCost(charges[object]);
        for (uint32_t s = 0; s < record.sampleCount; ++s) clusters[j].addMember(record.sampleId(s));
        if (record.sampleCount > 0) add(j, record.coordinates, record.sampleCount);
      }
    }
  }

  UData& reader;
  // Per object of the staged block and its end: where its samples start among the block's.
  std::vector<uint64_t> firstSamples;
  // Per unit of the block: its cluster and its charge there.
  std::vector<uint32_t> chosen;
  std::vector<double> charges;
  // On cache lines of its own: a rule writes to its scratch for every unit.
  struct alignas(64) ThreadState {
    typename Rule::Scratch scratch;
  };
  std::vector<ThreadState> perThread;
  ThreadTeam team;
};
