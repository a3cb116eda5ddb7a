#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "AssignmentRule.h"
#include "CoordinateSums.h"
#include "RecordStore.h"
#include "SpinWait.h"
#include "ThreadTeam.h"
#include "UCluster.h"
#include "UTuple.h"
#include "UninitializedAllocator.h"

// The passes of a run over records held in memory. A pass records each unit's cluster (a
// unit is an object, or a sample for a sample-level rule) and forms every cluster's
// coordinate sums; members and costs are needed only from the pass that ends the run
// and are filled in after it (fillMembersAndCosts).
//
// The objects are cut into blocks. A cluster's sums depend only on its members in file
// order, each sample added after the one before in single precision, so each cluster keeps
// its running sums (and sample count) at the start of every block; a pass resumes a
// cluster's sums at the first block in which a unit joined or left it, and a cluster whose
// members did not change keeps its sums. Each block also keeps its units sorted by cluster,
// in file order: a block in which a few units moved moves just those, one with more is
// sorted again. Late passes, in which few units move, reorder few blocks and read few
// samples. Beside its sorted units, a block that has settled keeps a copy of their samples'
// coordinates in that order: a cluster's members in the block are one stretch of that
// copy, which its sums read from end to end, instead of picking the members' samples out
// of the records one unit after another; one or two objects that move in a block move
// their samples in the copy as well, more and the block is copied again. A sample-level
// rule moves a few samples in most blocks in pass after pass, and copying a block costs
// more than reading it: there a block reordered in two passes in a row is read from the
// records until a pass leaves it as it is, and copied then. (For object-level rules copying every
// reordered block measured faster at a million objects: reading the records' scattered members
// waits on memory.)
//
// A pass is one step on every thread: blocks are assigned (and sorted where they
// changed) in file order by whichever thread is free, and the sums of each cluster follow
// behind, block after block, as far as every block before has been assigned. A cluster's
// sums are formed by one thread at a time, handed from thread to thread between blocks,
// so the summing of one cluster overlaps the assignment of the blocks after it and the
// summing of the others; a pass is not held up by its largest cluster or by having fewer
// clusters than threads. What a unit gets depends on nothing but the unit and the
// centroids, and every floating-point sum is formed in file order, each addition after
// the one before, so the results are the same for any thread count and any schedule.
template <class Rule>
requires AssignsInPasses<Rule>
class InMemoryPasses {
 public:
  static constexpr bool bySample = AssignsSamples<Rule>;

  // The passes take `threadCount` threads (fewer for few objects) of `team`, the run's; for
  // nullptr, of a team of their own.
  InMemoryPasses(const RecordStore& store, uint32_t clusterCount, uint32_t threadCount,
                 ThreadTeam* team = nullptr);

  // One pass: assigns every unit and leaves every cluster's coordinate sums in
  // `sums` (dimension set) and its sample count in `counts`.
  void computeSums(Rule& rule, const std::vector<UCluster>& clusters, std::vector<UTuple>& sums,
                   std::vector<uint64_t>& counts);
  // The members (sample ids in file order) and costs (charged in file order) of the
  // last pass's assignment, with the centroids that pass used.
  void fillMembersAndCosts(const Rule& rule, std::vector<UCluster>& clusters);

  // The records of one share of a dataset whose sums run on from the shares before it (in
  // another process): a pass in two steps. assignUnits assigns every unit and forms no sums;
  // then, cluster by cluster, continueSums takes up the running sums and sample count that
  // the objects before the share ended with and adds the cluster's members here to them, in
  // file order, each addition the one a pass over the whole dataset makes. A cluster whose
  // carried sums and members are those of the pass before keeps its sums.
  void assignUnits(Rule& rule, const std::vector<UCluster>& clusters);
  void continueSums(uint32_t cluster, const float* carriedSums, uint64_t carriedCount);
  const float* sumsOf(uint32_t cluster) { return checkpoint(cluster, blocks); }
  uint64_t sampleCountOf(uint32_t cluster) { return checkpointCount(cluster, blocks); }
  // Runs task(t) on every thread of the passes (t = 0 on the caller), for the steps of
  // continueSums: each cluster's sums are continued by one thread, different clusters'
  // by several at once.
  void onEveryThread(const std::function<void(uint32_t)>& task) { team.run(threads, task); }
  // One cluster's members and cost, the charges added in file order to `startingCost`.
  void fillMembersAndCost(const Rule& rule, std::vector<UCluster>& clusters, uint32_t cluster,
                          double startingCost);

 private:
  static constexpr uint32_t noCluster = ~uint32_t{0};
  // A thread takes at least this many objects, whatever count was chosen: below it,
  // starting and joining threads costs more than the work.
  static constexpr uint32_t objectsPerThread = 256;
  static uint32_t threadsFor(uint32_t objects, uint32_t wanted) {
    return std::max(1u, std::min(wanted, objects / objectsPerThread));
  }

  // A cluster's progress: the first block of this pass not yet added to its sums (or
  // found unchanged for it), and this bit while a thread holds the sums.
  static constexpr uint32_t heldBit = uint32_t{1} << 31;
  // What the thread that holds a cluster's sums knows of them: whether a unit joined or
  // left the cluster in a block before its progress, so that the sums are being formed
  // again (in the cluster's last checkpoint, the count in the checkpoint of its progress).
  struct alignas(64) Resumed {
    bool summing = false;
  };

  // One thread's share of a pass: blocks while there are any, each followed by a turn at
  // the sums, then the sums until every cluster's are done or in other hands.
  void passShare(Rule& rule, const std::vector<UCluster>& clusters, uint32_t thread);
  // A unit that changed its cluster in this pass.
  struct Move {
    uint64_t unit;
    uint32_t from;
    uint32_t to;
  };
  // Up to this many moves in a block are made in its sorted units one by one; more, and
  // the block is sorted again.
  static constexpr uint32_t movesInPlace = 16;
  // Up to this many moves of objects are made in the block's copy of its samples too, each
  // shifting the samples between the object's old and new places: about a third of the
  // block at most clusters, where copying the block again reads all of its samples from
  // the records and writes them all.
  static constexpr uint32_t movesInCopy = 2;

  // Assigns the units of one block, notes which clusters gained or lost one and keeps the
  // first moves; returns how many units changed their cluster.
  uint32_t assignBlock(Rule& rule, const std::vector<UCluster>& clusters, uint32_t block,
                       typename Rule::Scratch& own, Move* moves);
  // Brings the block's sorted units up to its moves: sorts it again, or moves each unit
  // from its old cluster's group to its new one's. Returns whether the block's copy of its
  // samples was brought up to them too.
  bool reorderBlock(uint32_t block, const Move* moves, uint32_t moved, uint64_t* cursor);
  // After the block's assignment in this pass: copies its samples in the order of its
  // sorted units if it has settled and its copy is not in step, else marks its copy out of
  // date.
  void keepGroupedSamples(uint32_t block, uint32_t moved, bool copyInStep, uint64_t* cursor);
  // The samples of the block's sorted units, copied in that order, and where each
  // cluster's start.
  void copyGroupedSamples(uint32_t block, uint64_t* cursor);
  // False, changing nothing, when the unit is not where its old cluster's group holds it.
  // With `inCopy`, the unit's samples move in the block's copy as well.
  bool moveWithinBlock(uint32_t block, const Move& move, bool inCopy);
  // Where, in the block's copy, the samples of the member at `member` (an index into
  // `members`) of the cluster's group start, or would start. For objects' moves only.
  uint64_t groupedSampleAt(uint32_t block, uint32_t cluster, const uint64_t* member);
  void moveGroupedSamples(uint32_t block, const Move& move, const uint64_t* at,
                          const uint64_t* place);
  // Marks the block assigned and moves the frontier over every assigned block in a row.
  void finishBlock(uint32_t block);
  // Takes the first free cluster from `start` on whose sums lag at least `lag` blocks
  // behind the frontier and brings them up to it; false when there was none.
  bool advanceLaggingCluster(uint32_t start, uint32_t lag);
  // Adds the blocks [from, to) to the cluster's sums, renewing the checkpoints on the way.
  void advanceCluster(uint32_t cluster, uint32_t from, uint32_t to);
  // Every cluster's sums are complete, or held by a thread that looks again once it
  // lets go of them.
  bool everyClusterDoneOrHeld() const;
  // Once no block is left: brings up the sums that still lag until every cluster's are
  // done or held.
  void finishLaggingClusters(uint32_t start);
  bool changedIn(uint32_t block, uint32_t cluster) const {
    return (blockChanges[size_t{block} * changeWords + cluster / 64] >> (cluster % 64)) & 1;
  }
  // The block's units sorted by cluster, each cluster's in file order.
  void sortBlock(uint32_t block, uint64_t* cursor);
  // The first unit after `unit`, below `to`, of a cluster other than unit's: the end of its
  // run of one cluster, by which both block sorts go.
  uint64_t endOfRun(uint64_t unit, uint64_t to) const {
    const uint32_t cluster = assignment[unit];
    while (++unit < to && assignment[unit] == cluster) {
    }
    return unit;
  }
  // Runs work(j) for every cluster j, each on one thread, clusters going to whichever
  // thread is free.
  template <class Work>
  void forEachCluster(const Work& work) {
    std::atomic<uint32_t> next{0};
    team.run(threads, [&](uint32_t) {
      for (uint32_t j; (j = next.fetch_add(1)) < k;) work(j);
    });
  }
  // The units of objects [.., object) end at this unit.
  uint64_t unitEnd(uint64_t object) const;
  uint64_t blockStart(uint64_t block) const {
    return unitEnd(std::min<uint64_t>(block * objectsPerBlock, store.getObjectCount()));
  }
  // Where the members of `cluster` within `block` start in `members`; cluster k gives
  // the block's end.
  uint64_t* blockMembers(uint64_t block) { return memberStarts.data() + block * (size_t{k} + 1); }
  uint64_t* blockGroups(uint64_t block) { return groupStarts.data() + block * (size_t{k} + 1); }
  float* checkpoint(uint32_t cluster, uint64_t block) {
    return checkpointSums.data() + (size_t{cluster} * (blocks + 1) + block) * dimension;
  }
  uint64_t& checkpointCount(uint32_t cluster, uint64_t block) {
    return checkpointCounts[size_t{cluster} * (blocks + 1) + block];
  }

  const RecordStore& store;
  uint32_t k;
  uint32_t threads;
  uint32_t dimension;
  uint64_t units;
  uint64_t objectsPerBlock;
  uint32_t blocks;
  // Per unit: its cluster in the last pass.
  std::vector<uint32_t> assignment;
  // Per cluster and block start (and the end): sums and sample counts of its members
  // before that block.
  std::vector<float> checkpointSums;
  std::vector<uint64_t> checkpointCounts;
  // Per block, a bit per cluster: a unit joined or left it there in this pass.
  uint32_t changeWords;
  std::vector<uint64_t> blockChanges;
  // Per block: the pass that assigned it last. Blocks [0, frontier) of this pass are
  // assigned.
  uint64_t pass = 0;
  std::vector<std::atomic<uint64_t>> blockPass;
  std::atomic<uint32_t> frontier{0};
  std::atomic<uint32_t> nextBlock{0};
  // Per cluster; compact, since every thread looks over all of them after each block.
  std::vector<std::atomic<uint32_t>> progress;
  std::vector<Resumed> resumed;
  // Every block's units, sorted by cluster, block after block; per block and cluster
  // (and the block's end) where its members start.
  std::vector<uint64_t> members;
  std::vector<uint64_t> memberStarts;
  // The coordinates of every block's samples in the order of its sorted units; per block
  // and cluster (and the block's end), the sample where that cluster's start. Filled by
  // the thread that reorders the block, so each thread takes the pages it writes.
  std::vector<float, UninitializedAllocator<float>> groupedSamples;
  std::vector<uint64_t> groupStarts;
  // Per block: the pass that reordered it last, and whether its copy is out of date (its
  // sums then read the records). Written by the thread that assigns the block, before
  // the frontier passes it.
  std::vector<uint64_t> reorderedIn;
  std::vector<uint8_t> copyOutOfDate;
  // What one thread works with, allocated once per run, on cache lines of its own: a rule
  // writes to its scratch for every unit.
  struct alignas(64) ThreadState {
    std::vector<uint64_t> sortCursors;
    Move moves[movesInPlace];
    typename Rule::Scratch scratch;
  };
  std::vector<ThreadState> perThread;
  // False while assignUnits makes a pass: the sums wait for continueSums.
  bool sumsFollowBlocks = true;
  std::optional<ThreadTeam> ownTeam;
  ThreadTeam& team;
};

namespace inmemorypasses {
// Objects per block: 512, or more when the checkpoints and member starts of many clusters
// over many objects would take more than about 16 MB.
inline uint64_t objectsPerBlockFor(uint64_t objects, uint32_t clusters, uint32_t dimension) {
  const uint64_t bytesPerCheckpoint = uint64_t{dimension} * sizeof(float) + 2 * sizeof(uint64_t);
  uint64_t size = 512;
  while ((objects / size + 1) * (uint64_t{clusters} + 1) * bytesPerCheckpoint >
         (uint64_t{16} << 20))
    size *= 2;
  return size;
}
}  // namespace inmemorypasses

template <class Rule>
requires AssignsInPasses<Rule> InMemoryPasses<Rule>::InMemoryPasses(const RecordStore& store,
                                                                    uint32_t clusterCount,
                                                                    uint32_t threadCount,
                                                                    ThreadTeam* runTeam)
    : store(store),
      k(clusterCount),
      threads(threadsFor(store.getObjectCount(), threadCount)),
      dimension(store.getDimension()),
      units(bySample ? store.getSampleCount() : store.getObjectCount()),
      objectsPerBlock(inmemorypasses::objectsPerBlockFor(store.getObjectCount(), clusterCount,
                                                         store.getDimension())),
      blocks(
          static_cast<uint32_t>((store.getObjectCount() + objectsPerBlock - 1) / objectsPerBlock)),
      assignment(units, noCluster),
      checkpointSums(size_t{k} * (blocks + 1) * dimension, 0.0f),
      checkpointCounts(size_t{k} * (blocks + 1), 0),
      changeWords((k + 63) / 64),
      blockChanges(size_t{blocks} * changeWords, 0),
      blockPass(blocks),
      progress(k),
      resumed(k),
      members(units),
      memberStarts(size_t{blocks} * (size_t{k} + 1), 0),
      groupedSamples(size_t{dimension} * store.getSampleCount()),
      groupStarts(size_t{blocks} * (size_t{k} + 1), 0),
      reorderedIn(blocks, 0),
      copyOutOfDate(blocks, 1),
      perThread(threads),
      team(runTeam != nullptr ? *runTeam : ownTeam.emplace(threads)) {
  for (ThreadState& state : perThread) state.sortCursors.assign(k, 0);
}

template <class Rule>
requires AssignsInPasses<Rule> uint64_t InMemoryPasses<Rule>::unitEnd(uint64_t object)
const {
  return bySample ? store.firstSampleOf(static_cast<uint32_t>(object)) : object;
}

template <class Rule>
requires AssignsInPasses<Rule> uint32_t
InMemoryPasses<Rule>::assignBlock(Rule& rule, const std::vector<UCluster>& clusters, uint32_t block,
                                  typename Rule::Scratch& own, Move* moves) {
  uint32_t moved = 0;
  uint64_t* changes = blockChanges.data() + size_t{block} * changeWords;
  std::fill_n(changes, changeWords, 0);
  const auto mark = [&](uint32_t cluster) {
    changes[cluster / 64] |= uint64_t{1} << (cluster % 64);
  };
  auto note = [&](uint64_t unit, uint32_t chosen) {
    const uint32_t before = assignment[unit];
    if (chosen == before) return;
    assignment[unit] = chosen;
    if (moved < movesInPlace) moves[moved] = {unit, before, chosen};
    ++moved;
    mark(chosen);
    if (before != noCluster) mark(before);
  };
  const uint32_t objects = store.getObjectCount();
  const uint32_t from = static_cast<uint32_t>(uint64_t{block} * objectsPerBlock);
  const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(objects, from + objectsPerBlock));
  for (uint32_t object = from; object < to; ++object) {
    if constexpr (bySample) {
      // An object whose samples all keep their clusters in this pass is not read.
      if (rule.keepsObject(object)) continue;
      const uint64_t begin = store.firstSampleOf(object);
      const uint64_t end = store.firstSampleOf(object + 1);
      const ObjectRecord record = store.object(object);
      for (uint64_t s = begin; s < end; ++s) {
        const uint32_t local = static_cast<uint32_t>(s - begin);
        note(s, rule.assignSample(record.sample(local), record.sampleProbability(local), s,
                                  clusters, own));
      }
      rule.closeObject(object, own);
    } else {
      note(object, rule.assign(store.object(object), object, clusters, own));
    }
  }
  return moved;
}

template <class Rule>
requires AssignsInPasses<Rule>
bool InMemoryPasses<Rule>::reorderBlock(uint32_t block, const Move* moves, uint32_t moved,
                                        uint64_t* cursor) {
  // A sample-level rule's blocks keep their copies by the rule of keepGroupedSamples.
  const bool inCopy = !bySample && moved <= movesInCopy && !copyOutOfDate[block];
  uint32_t done = 0;
  if (moved <= movesInPlace) {
    while (done < moved && moves[done].from != noCluster &&
           moveWithinBlock(block, moves[done], inCopy))
      ++done;
  }
  if (done == moved) return inCopy;
  sortBlock(block, cursor);
  return false;
}

template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::keepGroupedSamples(uint32_t block, uint32_t moved, bool copyInStep,
                                              uint64_t* cursor) {
  if (moved == 0) {
    if (copyOutOfDate[block]) copyGroupedSamples(block, cursor);
    copyOutOfDate[block] = 0;
    return;
  }
  // A sample-level block reordered in the pass before as well may well change again in
  // the next.
  const bool settled = !bySample || reorderedIn[block] + 1 < pass;
  reorderedIn[block] = pass;
  if (settled && !copyInStep) copyGroupedSamples(block, cursor);
  copyOutOfDate[block] = !settled;
}

// A counting sort of the block's samples by cluster, as sortBlock sorts its units, the
// block read once from start to end and each cluster's copy written from start to end.
template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::copyGroupedSamples(uint32_t block, uint64_t* cursor) {
  uint64_t* groups = blockGroups(block);
  const uint64_t from = blockStart(block);
  const uint64_t to = blockStart(block + 1);
  const auto firstSample = [&](uint64_t unit) {
    return bySample ? unit : store.firstSampleOf(static_cast<uint32_t>(unit));
  };
  const auto runEnd = [&](uint64_t unit) { return endOfRun(unit, to); };
  std::fill_n(groups, size_t{k} + 1, 0);
  for (uint64_t unit = from; unit < to;) {
    const uint64_t end = runEnd(unit);
    groups[assignment[unit] + 1] += firstSample(end) - firstSample(unit);
    unit = end;
  }
  groups[0] = firstSample(from);
  for (uint32_t j = 0; j < k; ++j) {
    groups[j + 1] += groups[j];
    cursor[j] = groups[j];
  }
  for (uint64_t unit = from; unit < to;) {
    const uint64_t end = runEnd(unit);
    const uint64_t first = firstSample(unit);
    const uint64_t samples = firstSample(end) - first;
    uint64_t& place = cursor[assignment[unit]];
    std::copy_n(store.sampleCoordinates(first), samples * dimension,
                groupedSamples.data() + place * dimension);
    place += samples;
    unit = end;
  }
}

// The unit leaves its old group and joins its new one where file order puts it; the units
// between the two places shift by one, and so do the starts of the groups between. The
// result is what sorting the block again gives.
template <class Rule>
requires AssignsInPasses<Rule>
bool InMemoryPasses<Rule>::moveWithinBlock(uint32_t block, const Move& move, bool inCopy) {
  uint64_t* starts = blockMembers(block);
  uint64_t* const first = members.data();
  uint64_t* at =
      std::lower_bound(first + starts[move.from], first + starts[move.from + 1], move.unit);
  if (at == first + starts[move.from + 1] || *at != move.unit) return false;
  uint64_t* place =
      std::lower_bound(first + starts[move.to], first + starts[move.to + 1], move.unit);
  if (inCopy) moveGroupedSamples(block, move, at, place);
  if (move.from < move.to) {
    std::move(at + 1, place, at);
    *(place - 1) = move.unit;
    for (uint32_t j = move.from + 1; j <= move.to; ++j) --starts[j];
  } else {
    std::move_backward(place, at, at + 1);
    *place = move.unit;
    for (uint32_t j = move.to + 1; j <= move.from; ++j) ++starts[j];
  }
  return true;
}

template <class Rule>
requires AssignsInPasses<Rule> uint64_t
InMemoryPasses<Rule>::groupedSampleAt(uint32_t block, uint32_t cluster, const uint64_t* member) {
  uint64_t sample = blockGroups(block)[cluster];
  for (const uint64_t* m = members.data() + blockMembers(block)[cluster]; m != member; ++m) {
    const uint32_t object = static_cast<uint32_t>(*m);
    sample += store.firstSampleOf(object + 1) - store.firstSampleOf(object);
  }
  return sample;
}

// As moveWithinBlock moves the unit among the block's sorted units, before it does: the
// object's samples leave their place in the copy for the one its new group gives them,
// the samples between shift by as many, and so do the starts of the groups between.
template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::moveGroupedSamples(uint32_t block, const Move& move, const uint64_t* at,
                                              const uint64_t* place) {
  uint64_t* groups = blockGroups(block);
  const uint32_t object = static_cast<uint32_t>(move.unit);
  const uint64_t firstOfObject = store.firstSampleOf(object);
  const uint64_t samples = store.firstSampleOf(object + 1) - firstOfObject;
  const uint64_t from = groupedSampleAt(block, move.from, at);
  const uint64_t to = groupedSampleAt(block, move.to, place);
  float* const copy = groupedSamples.data();
  const size_t width = dimension;
  uint64_t landing;
  if (move.from < move.to) {
    landing = to - samples;
    std::memmove(copy + from * width, copy + (from + samples) * width,
                 (to - from - samples) * width * sizeof(float));
    for (uint32_t j = move.from + 1; j <= move.to; ++j) groups[j] -= samples;
  } else {
    landing = to;
    std::memmove(copy + (to + samples) * width, copy + to * width,
                 (from - to) * width * sizeof(float));
    for (uint32_t j = move.to + 1; j <= move.from; ++j) groups[j] += samples;
  }
  std::copy_n(store.sampleCoordinates(firstOfObject), samples * width, copy + landing * width);
}

// A counting sort of the block's units by cluster, which keeps file order within each.
// Units that follow each other mostly share a cluster (the samples of one object), so
// both steps go by runs of one cluster, the count or the place held in a register.
template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::sortBlock(uint32_t block, uint64_t* cursor) {
  uint64_t* starts = blockMembers(block);
  const uint64_t from = blockStart(block);
  const uint64_t to = blockStart(block + 1);
  const auto runEnd = [&](uint64_t unit) { return endOfRun(unit, to); };
  std::fill_n(starts, size_t{k} + 1, 0);
  for (uint64_t unit = from; unit < to;) {
    const uint64_t end = runEnd(unit);
    starts[assignment[unit] + 1] += end - unit;
    unit = end;
  }
  starts[0] = from;
  for (uint32_t j = 0; j < k; ++j) {
    starts[j + 1] += starts[j];
    cursor[j] = starts[j];
  }
  for (uint64_t unit = from; unit < to;) {
    const uint64_t end = runEnd(unit);
    uint64_t& place = cursor[assignment[unit]];
    uint64_t at = place;
    while (unit < end) members[at++] = unit++;
    place = at;
  }
}

template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::finishBlock(uint32_t block) {
  // Sequentially consistent: of two threads that finish blocks at the same time, at least
  // one sees the other's block, so that no assigned block is left behind the frontier.
  blockPass[block].store(pass);
  uint32_t reached = frontier.load();
  while (true) {
    uint32_t end = reached;
    while (end < blocks && blockPass[end].load() == pass) ++end;
    if (end == reached) return;
    // Another thread may have moved it further meanwhile; it never moves back.
    if (frontier.compare_exchange_weak(reached, end)) {
      reached = end;
      frontier.notify_all();
    }
  }
}

template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::advanceCluster(uint32_t cluster, uint32_t from, uint32_t to) {
  Resumed& state = resumed[cluster];
  // The sums run in the cluster's last checkpoint, which they end up in.
  float* running = checkpoint(cluster, blocks);
  for (uint32_t block = from; block < to; ++block) {
    if (!state.summing) {
      if (!changedIn(block, cluster)) continue;
      // The first change: the sums before it stand, and are taken up from there.
      state.summing = true;
      std::copy_n(checkpoint(cluster, block), dimension, running);
    }
    uint64_t added = 0;
    if (copyOutOfDate[block]) {
      const uint64_t* starts = blockMembers(block);
      added = coordinatesums::addUnits<bySample>(running, dimension, store,
                                                 members.data() + starts[cluster],
                                                 members.data() + starts[cluster + 1]);
    } else {
      const uint64_t* groups = blockGroups(block);
      added = groups[cluster + 1] - groups[cluster];
      coordinatesums::addStretch(running, dimension,
                                 groupedSamples.data() + groups[cluster] * dimension, added);
    }
    if (block + 1 < blocks) std::copy_n(running, dimension, checkpoint(cluster, block + 1));
    checkpointCount(cluster, block + 1) = checkpointCount(cluster, block) + added;
  }
}

template <class Rule>
requires AssignsInPasses<Rule>
bool InMemoryPasses<Rule>::advanceLaggingCluster(uint32_t start, uint32_t lag) {
  // Sequentially consistent, as every look at the frontier is (see below).
  const uint32_t reached = frontier.load();
  for (uint32_t i = 0; i < k; ++i) {
    const uint32_t j = start + i < k ? start + i : start + i - k;
    uint32_t next = progress[j].load(std::memory_order_relaxed);
    // A held cluster has the bit set and so never looks as if it lagged.
    if (next + lag > reached) continue;
    if (!progress[j].compare_exchange_strong(next, next | heldBit, std::memory_order_acquire))
      continue;
    const uint32_t to = std::max(reached, frontier.load());
    advanceCluster(j, next, to);
    // Sequentially consistent, as the frontier is: a thread that moved the frontier to the
    // end and found these sums held, or the thread letting go of them, sees the other.
    progress[j].store(to);
    return true;
  }
  return false;
}

template <class Rule>
requires AssignsInPasses<Rule>
bool InMemoryPasses<Rule>::everyClusterDoneOrHeld() const {
  for (const std::atomic<uint32_t>& next : progress) {
    if (next.load() < blocks) return false;
  }
  return true;
}

template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::passShare(Rule& rule, const std::vector<UCluster>& clusters,
                                     uint32_t thread) {
  ThreadState& own = perThread[thread];
  // Threads start their turns at different clusters, so that they seldom meet.
  uint32_t start = static_cast<uint32_t>(uint64_t{thread} * k / threads);
  // Blocks go to whichever thread is free, in file order, which matters on a busy
  // machine; what a unit gets does not depend on the thread. Between blocks a thread
  // takes up the sums of a cluster that lag a few blocks, so that taking and handing
  // them on is paid for by several blocks' members.
  constexpr uint32_t lagBetweenBlocks = 4;
  for (uint32_t block; (block = nextBlock.fetch_add(1)) < blocks;) {
    try {
      const uint32_t moved = assignBlock(rule, clusters, block, own.scratch, own.moves);
      const bool copyInStep =
          moved > 0 && reorderBlock(block, own.moves, moved, own.sortCursors.data());
      keepGroupedSamples(block, moved, copyInStep, own.sortCursors.data());
    } catch (...) {
      // The pass is lost, but the threads following the frontier must not wait for this
      // block for ever: its member lists are still those of an earlier sort, which lie
      // within the block.
      finishBlock(block);
      throw;
    }
    finishBlock(block);
    if (!sumsFollowBlocks) continue;
    advanceLaggingCluster(start, lagBetweenBlocks);
    if (++start == k) start = 0;
  }
  if (sumsFollowBlocks) finishLaggingClusters(start);
}

template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::finishLaggingClusters(uint32_t start) {
  constexpr auto spinBeforeSleeping = std::chrono::microseconds(200);
  const auto moved = [&] { return advanceLaggingCluster(start, 1) || everyClusterDoneOrHeld(); };
  while (!everyClusterDoneOrHeld()) {
    if (advanceLaggingCluster(start, 1)) continue;
    // Some cluster waits for a block that another thread is still assigning: a spin of
    // about as long as a block takes, then sleep until the frontier moves. Spinning on is
    // what a busy machine cannot afford, where the thread with that block may have lost
    // its core.
    if (spinUntil(moved, spinBeforeSleeping)) continue;
    const uint32_t reached = frontier.load();
    if (reached < blocks) frontier.wait(reached);
  }
}

template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::computeSums(Rule& rule, const std::vector<UCluster>& clusters,
                                       std::vector<UTuple>& sums, std::vector<uint64_t>& counts) {
  ++pass;
  frontier.store(0, std::memory_order_relaxed);
  nextBlock.store(0, std::memory_order_relaxed);
  for (uint32_t j = 0; j < k; ++j) {
    progress[j].store(0, std::memory_order_relaxed);
    resumed[j].summing = false;
  }
  team.run(threads, [&](uint32_t t) { passShare(rule, clusters, t); });
  for (ThreadState& state : perThread) rule.collect(state.scratch);
  counts.assign(k, 0);
  for (uint32_t j = 0; j < k; ++j) {
    const float* total = checkpoint(j, blocks);
    std::copy(total, total + dimension, sums[j].coordinateData());
    counts[j] = checkpointCount(j, blocks);
  }
}

template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::fillMembersAndCosts(const Rule& rule, std::vector<UCluster>& clusters) {
  forEachCluster([&](uint32_t j) { fillMembersAndCost(rule, clusters, j, 0.0); });
}

template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::fillMembersAndCost(const Rule& rule, std::vector<UCluster>& clusters,
                                              uint32_t j, double startingCost) {
  UCluster& cluster = clusters[j];
  cluster.setCost(startingCost);
  cluster.clearMembers();
  for (uint32_t block = 0; block < blocks; ++block) {
    const uint64_t* starts = blockMembers(block);
    uint32_t object = static_cast<uint32_t>(uint64_t{block} * objectsPerBlock);
    for (uint64_t m = starts[j]; m < starts[j + 1]; ++m) {
      const uint64_t unit = members[m];
      if constexpr (bySample) {
        while (store.firstSampleOf(object + 1) <= unit) ++object;
        const ObjectRecord record = store.object(object);
        const uint32_t s = static_cast<uint32_t>(unit - store.firstSampleOf(object));
        cluster.addCost(
            rule.chargeSample(record.sample(s), record.sampleProbability(s), j, clusters));
        cluster.addMember(record.sampleId(s));
      } else {
        object = static_cast<uint32_t>(unit);
        const ObjectRecord record = store.object(object);
        cluster.addCost(rule.charge(record, object, j, clusters));
        for (uint32_t s = 0; s < record.sampleCount; ++s) cluster.addMember(record.sampleId(s));
      }
    }
  }
}

template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::assignUnits(Rule& rule, const std::vector<UCluster>& clusters) {
  ++pass;
  frontier.store(0, std::memory_order_relaxed);
  nextBlock.store(0, std::memory_order_relaxed);
  sumsFollowBlocks = false;
  try {
    team.run(threads, [&](uint32_t t) { passShare(rule, clusters, t); });
  } catch (...) {
    sumsFollowBlocks = true;
    throw;
  }
  sumsFollowBlocks = true;
  for (ThreadState& state : perThread) rule.collect(state.scratch);
}

template <class Rule>
requires AssignsInPasses<Rule>
void InMemoryPasses<Rule>::continueSums(uint32_t cluster, const float* carriedSums,
                                        uint64_t carriedCount) {
  float* start = checkpoint(cluster, 0);
  const bool sameStart = checkpointCount(cluster, 0) == carriedCount &&
                         std::memcmp(start, carriedSums, size_t{dimension} * sizeof(float)) == 0;
  Resumed& state = resumed[cluster];
  state.summing = !sameStart;
  if (!sameStart) {
    std::copy_n(carriedSums, dimension, start);
    checkpointCount(cluster, 0) = carriedCount;
    std::copy_n(carriedSums, dimension, checkpoint(cluster, blocks));
  }
  advanceCluster(cluster, 0, blocks);
}
