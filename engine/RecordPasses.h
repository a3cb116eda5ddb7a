#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <vector>

#include "RecordStore.h"
#include "ThreadTeam.h"
#include "UCluster.h"
#include "UTuple.h"

// Rules that can work on the records a reader holds in memory (UData::records), from
// several threads at once: assignRecord may run for different objects (or samples) at
// the same time and touches nothing shared but the per-thread scratch it is given; the
// charge of a cluster is asked for only after the last pass, with the centroids of that
// pass. The choices and charges are bit for bit those of assign.
template <class Rule>
concept AssignsObjectRecords = requires(Rule& rule, const Rule& constRule,
                                        const ObjectRecord& object, uint32_t row,
                                        const std::vector<UCluster>& clusters,
                                        typename Rule::Scratch& scratch) {
  { rule.assignRecord(object, row, clusters, scratch) } -> std::same_as<uint32_t>;
  { constRule.chargeRecord(object, row, row, clusters) } -> std::same_as<double>;
  { rule.collect(scratch) } -> std::same_as<void>;
};
template <class Rule>
concept AssignsSampleRecords = requires(Rule& rule, const Rule& constRule, const float* sample,
                                        double probability, uint64_t index,
                                        const std::vector<UCluster>& clusters,
                                        typename Rule::Scratch& scratch) {
  {
    rule.assignSampleRecord(sample, probability, index, clusters, scratch)
    } -> std::same_as<uint32_t>;
  {
    constRule.chargeSampleRecord(sample, probability, uint32_t{0}, clusters)
    } -> std::same_as<double>;
  { rule.collect(scratch) } -> std::same_as<void>;
};
template <class Rule>
concept AssignsRecords = AssignsObjectRecords<Rule> || AssignsSampleRecords<Rule>;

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
// in file order, and sorts them again only when one of them moved. Late passes, in which
// few units move, sort few blocks and read few samples.
//
// A pass is two steps on every thread: blocks are assigned (and sorted where they
// changed) by whichever thread is free, then clusters are summed, each by one thread.
// What a unit gets depends on nothing but the unit and the centroids, and every
// floating-point sum is formed by one thread in file order, so the results are the same
// for any thread count and any schedule.
template <class Rule>
requires AssignsRecords<Rule>
class RecordPasses {
 public:
  static constexpr bool bySample = AssignsSampleRecords<Rule>;

  RecordPasses(const RecordStore& store, uint32_t clusterCount, uint32_t threadCount);

  // One pass: assigns every unit and leaves every cluster's coordinate sums in
  // `sums` (dimension set) and its sample count in `counts`.
  void computeSums(Rule& rule, const std::vector<UCluster>& clusters, std::vector<UTuple>& sums,
                   std::vector<uint64_t>& counts);
  // The members (sample ids in file order) and costs (charged in file order) of the
  // last pass's assignment, with the centroids that pass used.
  void fillMembersAndCosts(const Rule& rule, std::vector<UCluster>& clusters);

 private:
  static constexpr uint32_t noCluster = ~uint32_t{0};
  // A thread takes at least this many objects: below it, starting and joining threads
  // costs more than the work.
  static constexpr uint32_t objectsPerThread = 256;
  static uint32_t threadsFor(uint32_t objects, uint32_t wanted) {
    return std::max(1u, std::min(wanted, objects / objectsPerThread));
  }

  void assignUnits(Rule& rule, const std::vector<UCluster>& clusters);
  // Assigns the units of one block; true when one of them changed its cluster.
  bool assignBlock(Rule& rule, const std::vector<UCluster>& clusters, uint32_t block,
                   typename Rule::Scratch& own, uint32_t* firstBlock);
  // The block's units sorted by cluster, each cluster's in file order.
  void sortBlock(uint32_t block, uint64_t* cursor);
  // Runs work(j) for every cluster j, each on one thread, clusters going to whichever
  // thread is free.
  template <class Work>
  void forEachCluster(const Work& work) {
    std::atomic<uint32_t> next{0};
    team.run([&](uint32_t) {
      for (uint32_t j; (j = next.fetch_add(1)) < k;) work(j);
    });
  }
  void sumCluster(uint32_t cluster);
  // The units of objects [.., object) end at this unit.
  uint64_t unitEnd(uint64_t object) const;
  uint64_t blockStart(uint64_t block) const {
    return unitEnd(std::min<uint64_t>(block * objectsPerBlock, store.getObjectCount()));
  }
  // Where the members of `cluster` within `block` start in `members`; cluster k gives
  // the block's end.
  uint64_t* blockMembers(uint64_t block) { return memberStarts.data() + block * (size_t{k} + 1); }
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
  // Per cluster: the first block in which a unit joined or left it in this pass, `blocks`
  // for none.
  std::vector<uint32_t> firstChange;
  // Every block's units, sorted by cluster, block after block; per block and cluster
  // (and the block's end) where its members start.
  std::vector<uint64_t> members;
  std::vector<uint64_t> memberStarts;
  // Per thread: its first changes and sorting cursors, and its scratch; allocated once
  // per run.
  std::vector<std::vector<uint32_t>> threadFirstChange;
  std::vector<std::vector<uint64_t>> threadCursors;
  std::vector<typename Rule::Scratch> scratch;
  ThreadTeam team;
};

namespace recordpasses {
// sum += every sample's coordinates, one sample after the other, in single precision;
// with the dimension known at compile time the running sums stay in registers.
template <uint32_t fixed>
inline void addInRegisters(float* sum, const float* x, uint64_t count) {
  float running[fixed];
  for (uint32_t l = 0; l < fixed; ++l) running[l] = sum[l];
  for (uint64_t s = 0; s < count; ++s, x += fixed) {
    for (uint32_t l = 0; l < fixed; ++l) running[l] = running[l] + x[l];
  }
  for (uint32_t l = 0; l < fixed; ++l) sum[l] = running[l];
}

inline void addSamples(float* sum, uint32_t dimension, const float* x, uint64_t count) {
  switch (dimension) {
    case 1:
      return addInRegisters<1>(sum, x, count);
    case 2:
      return addInRegisters<2>(sum, x, count);
    case 3:
      return addInRegisters<3>(sum, x, count);
    case 4:
      return addInRegisters<4>(sum, x, count);
    case 5:
      return addInRegisters<5>(sum, x, count);
    case 6:
      return addInRegisters<6>(sum, x, count);
    case 8:
      return addInRegisters<8>(sum, x, count);
    default:
      for (uint64_t s = 0; s < count; ++s, x += dimension) {
        for (uint32_t l = 0; l < dimension; ++l) sum[l] = sum[l] + x[l];
      }
  }
}

// Adds the samples of the units [member, end) to sum, one after the other, the running
// sums held in registers for the whole stretch. Members that follow each other in the file
// are added as one run of samples.
template <bool bySample, uint32_t fixed>
inline uint64_t addUnitsFixed(float* sum, const RecordStore& store, const uint64_t* member,
                              const uint64_t* end) {
  float running[fixed];
  for (uint32_t l = 0; l < fixed; ++l) running[l] = sum[l];
  uint64_t count = 0;
  // The members lie scattered over the records: ask for a few members ahead.
  constexpr ptrdiff_t ahead = 8;
  const auto firstSample = [&](uint64_t unit) {
    return bySample ? unit : store.firstSampleOf(static_cast<uint32_t>(unit));
  };
  while (member != end) {
    const uint64_t runStart = *member;
    uint64_t runEnd = runStart + 1;
    for (++member; member != end && *member == runEnd; ++member) ++runEnd;
    if (end - member > ahead) {
      const uint64_t later = member[ahead];
      const char* from = reinterpret_cast<const char*>(store.sampleCoordinates(firstSample(later)));
      const char* to =
          reinterpret_cast<const char*>(store.sampleCoordinates(firstSample(later + 1)));
      for (const char* line = from; line < to; line += 64) __builtin_prefetch(line);
    }
    const uint64_t first = firstSample(runStart);
    const uint64_t samples = firstSample(runEnd) - first;
    const float* x = store.sampleCoordinates(first);
    for (uint64_t s = 0; s < samples; ++s, x += fixed) {
      for (uint32_t l = 0; l < fixed; ++l) running[l] = running[l] + x[l];
    }
    count += samples;
  }
  for (uint32_t l = 0; l < fixed; ++l) sum[l] = running[l];
  return count;
}

template <bool bySample>
inline uint64_t addUnits(float* sum, uint32_t dimension, const RecordStore& store,
                         const uint64_t* member, const uint64_t* end) {
  switch (dimension) {
    case 1:
      return addUnitsFixed<bySample, 1>(sum, store, member, end);
    case 2:
      return addUnitsFixed<bySample, 2>(sum, store, member, end);
    case 3:
      return addUnitsFixed<bySample, 3>(sum, store, member, end);
    case 4:
      return addUnitsFixed<bySample, 4>(sum, store, member, end);
    case 5:
      return addUnitsFixed<bySample, 5>(sum, store, member, end);
    case 6:
      return addUnitsFixed<bySample, 6>(sum, store, member, end);
    case 8:
      return addUnitsFixed<bySample, 8>(sum, store, member, end);
    default:
      break;
  }
  uint64_t count = 0;
  for (; member != end; ++member) {
    uint64_t first = *member;
    uint64_t samples = 1;
    if constexpr (!bySample) {
      const uint32_t object = static_cast<uint32_t>(*member);
      first = store.firstSampleOf(object);
      samples = store.firstSampleOf(object + 1) - first;
    }
    addSamples(sum, dimension, store.sampleCoordinates(first), samples);
    count += samples;
  }
  return count;
}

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
}  // namespace recordpasses

template <class Rule>
requires AssignsRecords<Rule> RecordPasses<Rule>::RecordPasses(const RecordStore& store,
                                                               uint32_t clusterCount,
                                                               uint32_t threadCount)
    : store(store),
      k(clusterCount),
      threads(threadsFor(store.getObjectCount(), threadCount)),
      dimension(store.getDimension()),
      units(bySample ? store.getSampleCount() : store.getObjectCount()),
      objectsPerBlock(recordpasses::objectsPerBlockFor(store.getObjectCount(), clusterCount,
                                                       store.getDimension())),
      blocks(
          static_cast<uint32_t>((store.getObjectCount() + objectsPerBlock - 1) / objectsPerBlock)),
      assignment(units, noCluster),
      checkpointSums(size_t{k} * (blocks + 1) * dimension, 0.0f),
      checkpointCounts(size_t{k} * (blocks + 1), 0),
      firstChange(k, blocks),
      members(units),
      memberStarts(size_t{blocks} * (size_t{k} + 1), 0),
      threadFirstChange(threads, std::vector<uint32_t>(k, blocks)),
      threadCursors(threads, std::vector<uint64_t>(k, 0)),
      scratch(threads),
      team(threads) {}

template <class Rule>
requires AssignsRecords<Rule> uint64_t RecordPasses<Rule>::unitEnd(uint64_t object)
const {
  return bySample ? store.firstSampleOf(static_cast<uint32_t>(object)) : object;
}

template <class Rule>
requires AssignsRecords<Rule>
bool RecordPasses<Rule>::assignBlock(Rule& rule, const std::vector<UCluster>& clusters,
                                     uint32_t block, typename Rule::Scratch& own,
                                     uint32_t* firstBlock) {
  bool changed = false;
  auto note = [&](uint64_t unit, uint32_t chosen) {
    const uint32_t before = assignment[unit];
    if (chosen == before) return;
    assignment[unit] = chosen;
    changed = true;
    firstBlock[chosen] = std::min(firstBlock[chosen], block);
    if (before != noCluster) firstBlock[before] = std::min(firstBlock[before], block);
  };
  const uint32_t objects = store.getObjectCount();
  const uint32_t from = static_cast<uint32_t>(uint64_t{block} * objectsPerBlock);
  const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(objects, from + objectsPerBlock));
  for (uint32_t object = from; object < to; ++object) {
    if constexpr (bySample) {
      const uint64_t begin = store.firstSampleOf(object);
      const uint64_t end = store.firstSampleOf(object + 1);
      const ObjectRecord record = store.object(object);
      for (uint64_t s = begin; s < end; ++s) {
        const uint32_t local = static_cast<uint32_t>(s - begin);
        note(s, rule.assignSampleRecord(record.sample(local), record.sampleProbability(local), s,
                                        clusters, own));
      }
    } else {
      note(object, rule.assignRecord(store.object(object), object, clusters, own));
    }
  }
  return changed;
}

// A counting sort of the block's units by cluster, which keeps file order within each.
// Units that follow each other mostly share a cluster (the samples of one object), so
// both steps go by runs of one cluster, the count or the place held in a register.
template <class Rule>
requires AssignsRecords<Rule>
void RecordPasses<Rule>::sortBlock(uint32_t block, uint64_t* cursor) {
  uint64_t* starts = blockMembers(block);
  const uint64_t from = blockStart(block);
  const uint64_t to = blockStart(block + 1);
  const auto runEnd = [&](uint64_t unit) {
    const uint32_t cluster = assignment[unit];
    while (++unit < to && assignment[unit] == cluster) {
    }
    return unit;
  };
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
requires AssignsRecords<Rule>
void RecordPasses<Rule>::assignUnits(Rule& rule, const std::vector<UCluster>& clusters) {
  std::atomic<uint32_t> nextBlock{0};
  team.run([&](uint32_t t) {
    uint32_t* first = threadFirstChange[t].data();
    std::fill_n(first, k, blocks);
    typename Rule::Scratch& own = scratch[t];
    // Blocks go to whichever thread is free, which matters on a busy machine; what a unit
    // gets does not depend on the thread, and the first changes are minima.
    for (uint32_t block; (block = nextBlock.fetch_add(1)) < blocks;) {
      if (assignBlock(rule, clusters, block, own, first)) sortBlock(block, threadCursors[t].data());
    }
  });
  std::fill(firstChange.begin(), firstChange.end(), blocks);
  for (uint32_t t = 0; t < threads; ++t) {
    rule.collect(scratch[t]);
    for (uint32_t j = 0; j < k; ++j)
      firstChange[j] = std::min(firstChange[j], threadFirstChange[t][j]);
  }
}

// Resumes the cluster's sums at the checkpoint before its first change and sums its
// members from there to the end, renewing the checkpoints on the way.
template <class Rule>
requires AssignsRecords<Rule>
void RecordPasses<Rule>::sumCluster(uint32_t cluster) {
  uint32_t block = firstChange[cluster];
  if (block == blocks) return;
  // The sums run in the cluster's last checkpoint, which they end up in.
  float* running = checkpoint(cluster, blocks);
  std::copy_n(checkpoint(cluster, block), dimension, running);
  uint64_t count = checkpointCount(cluster, block);
  for (; block < blocks; ++block) {
    const uint64_t* starts = blockMembers(block);
    const uint64_t* member = members.data() + starts[cluster];
    const uint64_t* const end = members.data() + starts[cluster + 1];
    count += recordpasses::addUnits<bySample>(running, dimension, store, member, end);
    if (block + 1 < blocks) std::copy_n(running, dimension, checkpoint(cluster, block + 1));
    checkpointCount(cluster, block + 1) = count;
  }
}

template <class Rule>
requires AssignsRecords<Rule>
void RecordPasses<Rule>::computeSums(Rule& rule, const std::vector<UCluster>& clusters,
                                     std::vector<UTuple>& sums, std::vector<uint64_t>& counts) {
  assignUnits(rule, clusters);
  forEachCluster([&](uint32_t j) { sumCluster(j); });
  counts.assign(k, 0);
  for (uint32_t j = 0; j < k; ++j) {
    const float* total = checkpoint(j, blocks);
    std::copy(total, total + dimension, sums[j].coordinateData());
    counts[j] = checkpointCount(j, blocks);
  }
}

template <class Rule>
requires AssignsRecords<Rule>
void RecordPasses<Rule>::fillMembersAndCosts(const Rule& rule, std::vector<UCluster>& clusters) {
  forEachCluster([&](uint32_t j) {
    UCluster& cluster = clusters[j];
    cluster.setCost(0.0);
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
              rule.chargeSampleRecord(record.sample(s), record.sampleProbability(s), j, clusters));
          cluster.addMember(record.sampleId(s));
        } else {
          object = static_cast<uint32_t>(unit);
          const ObjectRecord record = store.object(object);
          cluster.addCost(rule.chargeRecord(record, object, j, clusters));
          for (uint32_t s = 0; s < record.sampleCount; ++s) cluster.addMember(record.sampleId(s));
        }
      }
    }
  });
}
