#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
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
// buffer of records; the team assigns the block's units (objects, or samples for a
// sample-level rule), and then, in file order, every unit's coordinates go to the sums of
// the cluster it went to, whatever the thread count. Each unit's cluster is kept, and
// after the last pass one more read charges every unit to it and lists the members, in
// file order, with the centroids that pass used. Without records in memory a rule keeps
// no slack for a whole object, so every sample of every object is assigned.
template <class Rule>
requires AssignsInPasses<Rule>
class StreamedPasses {
 public:
  static constexpr bool bySample = AssignsSamples<Rule>;

  // The passes take `threadCount` threads of `team`, the run's; for nullptr, of a team of
  // their own.
  StreamedPasses(UData& reader, uint32_t threadCount, ThreadTeam* runTeam = nullptr)
      : reader(reader),
        threads(std::max(1u, threadCount)),
        perThread(threads),
        team(runTeam != nullptr ? *runTeam : ownTeam.emplace(threads)) {}

  // One pass: assigns every unit and leaves every cluster's coordinate sums in `sums`
  // (dimension set, zero at the start) and its sample count in `counts`.
  void computeSums(Rule& rule, std::vector<UCluster>& clusters, std::vector<UTuple>& sums,
                   std::vector<uint64_t>& counts) {
    std::fill(counts.begin(), counts.end(), 0);
    continueSums(rule, clusters, sums, counts);
  }
  // The same pass adding to the sums and counts as given: for a reader of one share of a
  // dataset, from the running sums the objects before the share ended with.
  void continueSums(Rule& rule, std::vector<UCluster>& clusters, std::vector<UTuple>& sums,
                    std::vector<uint64_t>& counts) {
    reader.rewind();
    uint32_t firstRow = 0;
    uint64_t firstSample = 0;
    while (reader.hasNext()) {
      stageBlock(firstRow, firstSample);
      assignBlock(rule, std::as_const(clusters), firstRow, firstSample);
      addBlock(firstSample, sums, counts);
      firstRow += static_cast<uint32_t>(firstSamples.size() - 1);
      firstSample += firstSamples.back();
    }
    for (ThreadState& state : perThread) rule.collect(state.scratch);
  }
  // The members (sample ids in file order) and costs (charged in file order) of the last
  // pass's assignment, with the centroids that pass used.
  void fillMembersAndCosts(const Rule& rule, std::vector<UCluster>& clusters) {
    for (UCluster& cluster : clusters) {
      cluster.setCost(0.0);
      cluster.clearMembers();
    }
    addMembersAndCosts(rule, clusters);
  }
  // The same, adding the charges to the clusters' costs as they are, after their members so
  // far: for a reader of one share, from the running costs of the objects before it.
  void addMembersAndCosts(const Rule& rule, std::vector<UCluster>& clusters) {
    reader.rewind();
    uint32_t row = 0;
    uint64_t unit = 0;
    while (reader.hasNext()) {
      const uint32_t objects = reader.stageNextObjects(objectsPerBlock, samplesPerBlock);
      for (uint32_t object = 0; object < objects; ++object, ++row) {
        const ObjectRecord record = reader.stagedRecord(object);
        if constexpr (bySample) {
          for (uint32_t s = 0; s < record.sampleCount; ++s, ++unit) {
            UCluster& cluster = clusters[assignment[unit]];
            cluster.addCost(rule.chargeSample(record.sample(s), record.sampleProbability(s),
                                              assignment[unit], std::as_const(clusters)));
            cluster.addMember(record.sampleId(s));
          }
        } else {
          UCluster& cluster = clusters[assignment[unit]];
          cluster.addCost(rule.charge(record, row, assignment[unit], std::as_const(clusters)));
          for (uint32_t s = 0; s < record.sampleCount; ++s) cluster.addMember(record.sampleId(s));
          ++unit;
        }
      }
    }
  }

 private:
  // A block ends after this many objects, or after the object that reaches this many
  // samples: enough work for every thread, little enough to stay in cache.
  static constexpr uint32_t objectsPerBlock = 2048;
  static constexpr uint64_t samplesPerBlock = 16384;
  // Objects a thread claims at a time.
  static constexpr uint32_t objectsPerClaim = 32;

  // Stages the block's records in the reader, notes where each object's samples start
  // among the block's, and makes room for their units' clusters (in the first pass).
  void stageBlock(uint32_t firstRow, uint64_t firstSample) {
    const uint32_t objects = reader.stageNextObjects(objectsPerBlock, samplesPerBlock);
    firstSamples.resize(objects + 1);
    firstSamples[0] = 0;
    for (uint32_t object = 0; object < objects; ++object) {
      firstSamples[object + 1] = firstSamples[object] + reader.stagedRecord(object).sampleCount;
    }
    const uint64_t unitsSoFar =
        bySample ? firstSample + firstSamples.back() : uint64_t{firstRow} + objects;
    if (assignment.size() < unitsSoFar) assignment.resize(unitsSoFar);
    firstRowOfBlock = firstRow;
  }

  void assignBlock(Rule& rule, const std::vector<UCluster>& clusters, uint32_t firstRow,
                   uint64_t firstSample) {
    const uint32_t objects = static_cast<uint32_t>(firstSamples.size() - 1);
    std::atomic<uint32_t> next{0};
    team.run(threads, [&](uint32_t thread) {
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
      const uint64_t unit = firstSample + firstSamples[object];
      for (uint32_t s = 0; s < record.sampleCount; ++s) {
        assignment[unit + s] = rule.assignSample(record.sample(s), record.sampleProbability(s),
                                                 unit + s, clusters, scratch);
      }
      rule.closeObject(row, scratch);
    } else {
      assignment[row] = rule.assign(record, row, clusters, scratch);
    }
  }

  // The block's units in file order: sums. A sample-level object's samples in a row that
  // went to one cluster are added as one stretch, in the same order.
  void addBlock(uint64_t firstSample, std::vector<UTuple>& sums,
                std::vector<uint64_t>& counts) const {
    const uint32_t dimension = reader.getDimension();
    const auto add = [&](uint32_t j, const float* coordinates, uint32_t samples) {
      coordinatesums::addStretch(sums[j].coordinateData(), dimension, coordinates, samples);
      counts[j] += samples;
    };
    for (uint32_t object = 0; object + 1 < firstSamples.size(); ++object) {
      const ObjectRecord record = reader.stagedRecord(object);
      if constexpr (bySample) {
        const uint32_t* cluster = assignment.data() + firstSample + firstSamples[object];
        for (uint32_t s = 0; s < record.sampleCount;) {
          uint32_t end = s + 1;
          while (end < record.sampleCount && cluster[end] == cluster[s]) ++end;
          add(cluster[s], record.sample(s), end - s);
          s = end;
        }
      } else if (record.sampleCount > 0) {
        add(assignment[firstRowOfBlock + object], record.coordinates, record.sampleCount);
      }
    }
  }

  UData& reader;
  // Per object of the staged block and its end: where its samples start among the block's.
  std::vector<uint64_t> firstSamples;
  // Per unit of the dataset: its cluster in the last pass; grown by the first pass.
  std::vector<uint32_t> assignment;
  uint32_t firstRowOfBlock = 0;
  uint32_t threads;
  // On cache lines of its own: a rule writes to its scratch for every unit.
  struct alignas(64) ThreadState {
    typename Rule::Scratch scratch;
  };
  std::vector<ThreadState> perThread;
  std::optional<ThreadTeam> ownTeam;
  ThreadTeam& team;
};
