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
// reader and takes the objects in file order, a block at a time, into a staging block of
// records; the team assigns and charges the block's units (objects, or samples for a
// sample-level rule) on every thread, and then, in file order, every unit's charge goes to
// the cost of the cluster it went to, its sample ids to the members and its coordinates to
// the sums. So members and costs are those of every pass, the last one leaves them in
// place, and every floating-point sum is formed in file order whatever the thread count.
// Without records in memory a rule keeps no slack for a whole object, so every sample of
// every object is assigned.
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
      firstRow += static_cast<uint32_t>(staged.size());
      firstSample += stagedIds.size();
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

  // One staged object: its record's fields and where its samples start in the block.
  struct StagedObject {
    uint32_t id;
    uint32_t sampleCount;
    double probability;
    uint64_t firstSample;
  };

  void stageBlock() {
    staged.clear();
    stagedCoordinates.clear();
    stagedIds.clear();
    stagedProbabilities.clear();
    while (reader.hasNext() && staged.size() < objectsPerBlock &&
           stagedIds.size() < samplesPerBlock) {
      const ObjectRecord object = reader.readNextRecord();
      staged.push_back({object.id, object.sampleCount, object.probability, stagedIds.size()});
      stagedCoordinates.insert(stagedCoordinates.end(), object.coordinates,
                               object.coordinates + size_t{object.sampleCount} * object.dimension);
      for (uint32_t s = 0; s < object.sampleCount; ++s) {
        stagedIds.push_back(object.sampleId(s));
        stagedProbabilities.push_back(object.sampleProbability(s));
      }
    }
    const size_t units = bySample ? stagedIds.size() : staged.size();
    chosen.resize(units);
    charges.resize(units);
  }

  ObjectRecord recordOf(uint32_t object) const {
    const StagedObject& at = staged[object];
    ObjectRecord record;
    record.id = at.id;
    record.sampleCount = at.sampleCount;
    record.dimension = reader.getDimension();
    record.probability = at.probability;
    record.coordinates = stagedCoordinates.data() + at.firstSample * record.dimension;
    record.sampleIds = stagedIds.data() + at.firstSample;
    record.sampleProbabilities = stagedProbabilities.data() + at.firstSample;
    return record;
  }

  void assignBlock(Rule& rule, const std::vector<UCluster>& clusters, uint32_t firstRow,
                   uint64_t firstSample) {
    const uint32_t objects = static_cast<uint32_t>(staged.size());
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
    const ObjectRecord record = recordOf(object);
    if constexpr (bySample) {
      const uint64_t unit = staged[object].firstSample;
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
    const auto add = [&](uint32_t j, uint64_t first, uint32_t samples) {
      UTuple& sum = sums[j];
      coordinatesums::addStretch(sum.coordinateData(), dimension,
                                 stagedCoordinates.data() + first * dimension, samples);
      counts[j] += samples;
    };
    if constexpr (bySample) {
      for (uint64_t unit = 0; unit < stagedIds.size(); ++unit) {
        UCluster& cluster = clusters[chosen[unit]];
        cluster.addCost(charges[unit]);
        cluster.addMember(stagedIds[unit]);
        add(chosen[unit], unit, 1);
      }
    } else {
      for (uint32_t object = 0; object < staged.size(); ++object) {
        const StagedObject& at = staged[object];
        UCluster& cluster = clusters[chosen[object]];
        cluster.addCost(charges[object]);
        for (uint32_t s = 0; s < at.sampleCount; ++s) {
          cluster.addMember(stagedIds[at.firstSample + s]);
        }
        if (at.sampleCount > 0) add(chosen[object], at.firstSample, at.sampleCount);
      }
    }
  }

  UData& reader;
  // The staged block: its objects, and their samples' values laid out as records' are.
  std::vector<StagedObject> staged;
  std::vector<float> stagedCoordinates;
  std::vector<uint32_t> stagedIds;
  std::vector<double> stagedProbabilities;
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
