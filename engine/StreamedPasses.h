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
#include "SpillView.h"
#include "ThreadTeam.h"
#include "UCluster.h"
#include "UData.h"
#include "UTuple.h"

// The passes of a run over a reader that does not hold every record. Each unit's
// (object's, or sample's for a sample-level rule) cluster is kept, and after the last pass
// one more read charges every unit to it and lists the members, in file order, with the
// centroids that pass used. Without records in memory a rule keeps no slack for a whole
// object, so every sample of every object is assigned.
//
// When the spill file holds every object in records it can show in place (UData::viewSpill),
// a pass reads them there, in blocks: the threads take the blocks in file order, each
// assigning the units of its block, and whichever thread finds the next block in file
// order assigned adds it to the sums, block after block, so that every cluster's samples
// are added in file order whatever the thread count; no thread waits for another. Each
// cluster keeps its running sums and count at the start of every block, and a pass adds a
// cluster's members again only from the first block in which a unit joined or left it: a
// block that no cluster needs is not read at all, and an unchanged cluster keeps its sums.
//
// Otherwise each pass rewinds the reader and has it stage the objects in file order, a block
// at a time, in its staging buffer of records; the team assigns the block's units, and then,
// in file order, every unit's coordinates go to the sums of the cluster it went to.
template <class Rule>
requires AssignsInPasses<Rule>
class StreamedPasses {
 public:
  static constexpr bool bySample = AssignsSamples<Rule>;

  // The passes take `threadCount` threads of `team`, the run's; for nullptr, of a team of
  // their own. Passes that stage their blocks take `stagedThreadCount` of them (at most
  // threadCount; 0: threadCount).
  StreamedPasses(UData& reader, uint32_t threadCount, ThreadTeam* runTeam = nullptr,
                 uint32_t stagedThreadCount = 0)
      : reader(reader),
        view(reader.viewSpill(objectsPerBlock, samplesPerBlock)),
        threads(std::max(1u, threadCount)),
        stagedThreads(stagedThreadCount == 0 ? threads : std::min(threads, stagedThreadCount)),
        perThread(threads),
        team(runTeam != nullptr ? *runTeam : ownTeam.emplace(threads)) {}

  // Whether the passes read the spill file in place: from the first pass that finds it
  // holding every object in records that can be seen so.
  bool readsInPlace() const { return view != nullptr; }

  // One pass: assigns every unit and leaves every cluster's coordinate sums in `sums`
  // (dimension set, zero at the start) and its sample count in `counts`.
  void computeSums(Rule& rule, std::vector<UCluster>& clusters, std::vector<UTuple>& sums,
                   std::vector<uint64_t>& counts) {
    if (view == nullptr) view = reader.viewSpill(objectsPerBlock, samplesPerBlock);
    if (view != nullptr) return computeSumsInPlace(rule, clusters, sums, counts);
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
    if (view != nullptr) return fillMembersAndCostsInPlace(rule, clusters);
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
        chargeRecord(rule, clusters, reader.stagedRecord(object), row, unit);
      }
    }
  }

 private:
  // A block ends after this many objects, or after the object that reaches this many
  // samples.
  static constexpr uint32_t objectsPerBlock = SpillView::objectsPerBlock;
  static constexpr uint64_t samplesPerBlock = SpillView::samplesPerBlock;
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
    team.run(stagedThreads, [&](uint32_t thread) {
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

  // The units of one record, from `unit` on, charged to their clusters and listed as their
  // members.
  void chargeRecord(const Rule& rule, std::vector<UCluster>& clusters, const ObjectRecord& record,
                    uint32_t row, uint64_t& unit) const {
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

  void fillMembersAndCostsInPlace(const Rule& rule, std::vector<UCluster>& clusters) {
    uint64_t unit = 0;
    for (uint32_t b = 0; b < view->getBlockCount(); ++b) {
      SpillView::Cursor cursor = view->recordsOf(b);
      const SpillView::Block& block = view->block(b);
      for (uint32_t object = 0; object < block.objects; ++object) {
        chargeRecord(rule, clusters, cursor.next(), block.firstRow + object, unit);
      }
    }
    reader.requireUnchangedFile();
  }

  // The running sums and count of every cluster at the start of every block (and at the end
  // of the last), as the last pass left them, are kept while they take no more than this.
  static constexpr uint64_t checkpointBytesLimit = uint64_t{16} << 20;

  // Sizes the tables of the passes in place, in the first one.
  void prepareInPlace(uint32_t k) {
    if (clusterCount == k && !blockReady.empty()) return;
    clusterCount = k;
    const uint32_t blocks = view->getBlockCount();
    const uint32_t dimension = view->getDimension();
    assignment.assign(bySample ? view->getSampleCount() : view->getObjectCount(), 0);
    blockReady = std::vector<std::atomic<bool>>(blocks);
    running.assign(size_t{k} * dimension, 0.0f);
    runningCounts.assign(k, 0);
    chainStarted.assign(k, 0);
    const uint64_t perBoundary = uint64_t{k} * (uint64_t{dimension} * sizeof(float) + 9);
    resumes = perBoundary != 0 && (uint64_t{blocks} + 1) <= checkpointBytesLimit / perBoundary;
    if (resumes) {
      checkpointSums.assign((size_t{blocks} + 1) * k * dimension, 0.0f);
      checkpointCounts.assign((size_t{blocks} + 1) * k, 0);
      changedInBlock.assign(size_t{blocks} * k, 0);
    }
    everyClusterChanges = true;
  }

  void computeSumsInPlace(Rule& rule, const std::vector<UCluster>& clusters,
                          std::vector<UTuple>& sums, std::vector<uint64_t>& counts) {
    const uint32_t k = static_cast<uint32_t>(clusters.size());
    prepareInPlace(k);
    const uint32_t blocks = view->getBlockCount();
    for (std::atomic<bool>& ready : blockReady) ready.store(false, std::memory_order_relaxed);
    std::fill(chainStarted.begin(), chainStarted.end(), 0);
    startedChains = 0;
    summedBlocks = 0;
    std::atomic<uint32_t> next{0};
    try {
      team.run(threads, [&](uint32_t thread) {
        typename Rule::Scratch& scratch = perThread[thread].scratch;
        for (uint32_t b; (b = next.fetch_add(1)) < blocks;) {
          assignBlockInPlace(rule, clusters, b, scratch);
          blockReady[b].store(true);
          sumAssignedBlocks();
        }
      });
    } catch (...) {
      // Blocks assigned but not summed leave the kept sums behind the assignment: a later
      // pass sums every cluster from the start.
      everyClusterChanges = true;
      throw;
    }
    // A thread that joined late may have left blocks for the caller to sum.
    sumAssignedBlocks();
    const uint32_t dimension = view->getDimension();
    for (uint32_t j = 0; j < k; ++j) {
      const bool started = chainStarted[j] != 0;
      const float* from = started ? &running[size_t{j} * dimension]
                                  : &checkpointSums[(size_t{blocks} * k + j) * dimension];
      std::copy_n(from, dimension, sums[j].coordinateData());
      counts[j] = started ? runningCounts[j] : checkpointCounts[size_t{blocks} * k + j];
    }
    everyClusterChanges = !resumes;
    for (ThreadState& state : perThread) rule.collect(state.scratch);
    reader.requireUnchangedFile();
  }

  // Assigns the units of block `b` and notes which clusters a unit joined or left in it.
  void assignBlockInPlace(Rule& rule, const std::vector<UCluster>& clusters, uint32_t b,
                          typename Rule::Scratch& scratch) {
    const SpillView::Block& block = view->block(b);
    const uint32_t k = clusterCount;
    uint8_t* changed = resumes ? &changedInBlock[size_t{b} * k] : nullptr;
    if (changed != nullptr) std::fill_n(changed, k, 0);
    const auto settle = [&](uint64_t unit, uint32_t cluster) {
      if (changed != nullptr && !everyClusterChanges && assignment[unit] != cluster) {
        changed[assignment[unit]] = 1;
        changed[cluster] = 1;
      }
      assignment[unit] = cluster;
    };
    uint64_t unit = bySample ? block.firstSample : block.firstRow;
    if constexpr (AssignsFromRowAlone<Rule>) {
      // The block's records stay unread unless a cluster's sums need them.
      for (uint32_t object = 0; object < block.objects; ++object, ++unit) {
        settle(unit, rule.assign(ObjectRecord{}, block.firstRow + object, clusters, scratch));
      }
      return;
    }
    SpillView::Cursor cursor = view->recordsOf(b);
    for (uint32_t object = 0; object < block.objects; ++object) {
      const ObjectRecord record = cursor.next();
      const uint32_t row = block.firstRow + object;
      if constexpr (bySample) {
        for (uint32_t s = 0; s < record.sampleCount; ++s, ++unit) {
          settle(unit, rule.assignSample(record.sample(s), record.sampleProbability(s), unit,
                                         clusters, scratch));
        }
        rule.closeObject(row, scratch);
      } else {
        settle(unit, rule.assign(record, row, clusters, scratch));
        ++unit;
      }
    }
  }

  // Adds the blocks that follow the ones summed so far and are assigned, in file order, on
  // one thread at a time: a thread that finds another summing leaves it the blocks, and the
  // one that stops summing looks once more, so no assigned block is left behind.
  void sumAssignedBlocks() {
    const uint32_t blocks = view->getBlockCount();
    while (!summing.exchange(true)) {
      uint32_t b = summedBlocks;
      for (; b < blocks && blockReady[b].load(); ++b) sumBlock(b);
      summedBlocks = b;
      summing.store(false);
      if (b == blocks || !blockReady[b].load()) return;
    }
  }

  // Block `b`'s samples to the sums of the clusters whose chain runs through it: a chain
  // starts where its cluster first changed, from the sums the block's start kept.
  void sumBlock(uint32_t b) {
    const uint32_t k = clusterCount;
    const uint32_t dimension = view->getDimension();
    if (startedChains < k) {
      for (uint32_t j = 0; j < k; ++j) {
        if (chainStarted[j] != 0 || !(everyClusterChanges || changedInBlock[size_t{b} * k + j])) {
          continue;
        }
        chainStarted[j] = 1;
        ++startedChains;
        if (resumes) {
          std::copy_n(&checkpointSums[(size_t{b} * k + j) * dimension], dimension,
                      &running[size_t{j} * dimension]);
          runningCounts[j] = checkpointCounts[size_t{b} * k + j];
        } else {
          std::fill_n(&running[size_t{j} * dimension], dimension, 0.0f);
          runningCounts[j] = 0;
        }
      }
      if (startedChains == 0) return;
    }
    addBlockInPlace(b);
    if (!resumes) return;
    for (uint32_t j = 0; j < k; ++j) {
      if (chainStarted[j] == 0) continue;
      std::copy_n(&running[size_t{j} * dimension], dimension,
                  &checkpointSums[((size_t{b} + 1) * k + j) * dimension]);
      checkpointCounts[(size_t{b} + 1) * k + j] = runningCounts[j];
    }
  }

  void addBlockInPlace(uint32_t b) {
    const SpillView::Block& block = view->block(b);
    const uint32_t dimension = view->getDimension();
    const bool everyChain = startedChains == clusterCount;
    const auto add = [&](uint32_t j, const float* coordinates, uint32_t samples) {
      if (!everyChain && chainStarted[j] == 0) return;
      coordinatesums::addStretch(&running[size_t{j} * dimension], dimension, coordinates, samples);
      runningCounts[j] += samples;
    };
    SpillView::Cursor cursor = view->recordsOf(b);
    uint64_t unit = bySample ? block.firstSample : block.firstRow;
    for (uint32_t object = 0; object < block.objects; ++object) {
      const ObjectRecord record = cursor.next();
      if constexpr (bySample) {
        const uint32_t* cluster = assignment.data() + unit;
        for (uint32_t s = 0; s < record.sampleCount;) {
          uint32_t end = s + 1;
          while (end < record.sampleCount && cluster[end] == cluster[s]) ++end;
          add(cluster[s], record.sample(s), end - s);
          s = end;
        }
        unit += record.sampleCount;
      } else {
        if (record.sampleCount > 0) add(assignment[unit], record.coordinates, record.sampleCount);
        ++unit;
      }
    }
  }

  UData& reader;
  // The spill file in place, or nullptr: the reader stages every block.
  const SpillView* view;
  // The passes in place: the clusters, whether they keep sums at every block's start, and
  // whether this pass starts every chain at the first block (the first pass, or without
  // the kept sums).
  uint32_t clusterCount = 0;
  bool resumes = false;
  bool everyClusterChanges = true;
  // Per block: assigned in this pass.
  std::vector<std::atomic<bool>> blockReady;
  // Per block boundary and cluster: the cluster's sums and count at the start of the block.
  std::vector<float> checkpointSums;
  std::vector<uint64_t> checkpointCounts;
  // Per block and cluster: whether a unit joined or left the cluster in the block this pass.
  std::vector<uint8_t> changedInBlock;
  // Held by the thread that sums: the blocks summed so far, and per cluster whether its chain
  // has started this pass and its running sums and count.
  std::atomic<bool> summing{false};
  uint32_t summedBlocks = 0;
  uint32_t startedChains = 0;
  std::vector<uint8_t> chainStarted;
  std::vector<float> running;
  std::vector<uint64_t> runningCounts;
  // Per object of the staged block and its end: where its samples start among the block's.
  std::vector<uint64_t> firstSamples;
  // Per unit of the dataset: its cluster in the last pass; grown by the first pass.
  std::vector<uint32_t> assignment;
  uint32_t firstRowOfBlock = 0;
  uint32_t threads;
  uint32_t stagedThreads;
  // On cache lines of its own: a rule writes to its scratch for every unit.
  struct alignas(64) ThreadState {
    typename Rule::Scratch scratch;
  };
  std::vector<ThreadState> perThread;
  std::optional<ThreadTeam> ownTeam;
  ThreadTeam& team;
};
