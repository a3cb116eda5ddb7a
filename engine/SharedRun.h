#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "BestOfRestarts.h"
#include "Failure.h"
#include "InMemoryPasses.h"
#include "KMeansPlusPlusSeeding.h"
#include "RunSettings.h"
#include "SpinWait.h"
#include "StreamedPasses.h"
#include "UKMeans.h"

// What the process of one share of a dataset needs of the processes of the others
// (programs/mpi's MpiLink). The shares are numbered in file order; every share makes every
// call, in the same order.
template <class Link>
concept ShareLink = requires(Link& link, const Link& constLink, void* bytes, const void* constBytes,
                             size_t size, std::string& text, const std::string& piece,
                             uint64_t number) {
  { constLink.isFirst() } -> std::same_as<bool>;
  { constLink.isLast() } -> std::same_as<bool>;
  // Returns once every share has come this far. A share that failed on the way makes this
  // call as it stops, and every share then throws the Failure of the first share that failed.
  { link.agree() } -> std::same_as<void>;
  // Room for `count` carries sent in one go.
  { link.expectCarries(uint32_t{0}) } -> std::same_as<void>;
  // The next carry of the share before (never on the first), and one to the share after
  // (never on the last), whose bytes stay untouched until finishCarries.
  { link.receiveCarry(bytes, size) } -> std::same_as<void>;
  { link.sendCarry(constBytes, size) } -> std::same_as<void>;
  // The same receipts in one go: `count` carries of `size` bytes into `bytes` one after
  // the other, and whether the one at `index` has arrived (false on the first, which has
  // none, once posted). Asked in order of the index.
  { link.postCarryReceipts(bytes, size, uint32_t{0}) } -> std::same_as<void>;
  { link.carryArrived(uint32_t{0}) } -> std::same_as<bool>;
  { link.finishCarries() } -> std::same_as<void>;
  { link.broadcastFromLast(bytes, size) } -> std::same_as<void>;
  { link.broadcastFromFirst(text) } -> std::same_as<void>;
  // Every share's piece, in share order, on the first share; nothing on the others.
  { link.gatherToFirst(piece) } -> std::same_as<std::vector<std::string>>;
  { link.sumOverShares(number) } -> std::same_as<uint64_t>;
};

namespace sharedrun {

// Values in the bytes of a message between shares, as the machine holds them: every share
// runs the same program on machines of the same kind.
class Packed {
 public:
  template <class T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void putText(const std::string& text) {
    put(uint64_t{text.size()});
    bytes += text;
  }
  void putTuple(const UTuple& tuple);
  void putFailure(const Failure& failure);
  std::string bytes;
};

class Unpacked {
 public:
  explicit Unpacked(const std::string& bytes) : bytes(bytes) {}
  template <class T>
  T get() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    requireLeft(sizeof value);
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return value;
  }
  std::string getText();
  UTuple getTuple(uint32_t dimension);
  Failure getFailure();

 private:
  void requireLeft(size_t size) const;
  const std::string& bytes;
  size_t at = 0;
};

// The first samples of a share's objects in file order, as far as seeding needs them:
// the first `limit` that differ from every one before them, or (limit 0) every one. An
// object without samples, or text that fails to parse, ends them, with the Failure a reader
// gives there.
std::string firstSamplesOfShare(UData& reader, uint32_t limit);
// The seeds from every share's first samples, in share order: the first-sample seeding's,
// or with `plusPlus` k-means++'s from `seed`.
std::vector<UTuple> seedsFromShares(const std::vector<std::string>& pieces, uint32_t dimension,
                                    uint32_t objectCount, uint32_t k, bool plusPlus, uint64_t seed);
std::string packTuples(const std::vector<UTuple>& tuples);
std::vector<UTuple> unpackTuples(const std::string& bytes, uint32_t dimension);

}  // namespace sharedrun

// The run of UKMeans::clusterWith on one share of a dataset, with the same result bytes as
// one process running the whole dataset. Each share assigns its own objects; the sums of
// each cluster run on from share to share in file order, a share taking up the running
// sums and sample count that the share before ended with (the carry) and handing its own
// on to the next, cluster after cluster, so that the shares work on different clusters at
// once; the first share, which starts from zero, forms its sums during its assignment as
// one process does and hands them all on at its end. The last share's sums are every
// share's means. Seeding, the change test, the cycle
// watch and the lowering of K are decided once, from the same bytes on every share. The
// members' costs run on from share to share as the sums do; each share keeps the members
// among its own objects.
//
// The reader holds one share (UData::restrictTo), loaded by the caller: with its records in
// memory, or, where they do not fit, in the reader's own spill file. A share read from its
// spill file waits for every cluster's carry, makes one streamed pass over its objects from
// the carried sums on and hands every sum on at its end. The link (ShareLink above)
// reaches the other shares.
template <class Link>
class SharedRun {
  static_assert(ShareLink<Link>);

 public:
  explicit SharedRun(Link& link) : link(link) {}

  // A run on a dataset of objects asks for clusters: as UKMeans::clusterWith checks it
  // first, before any object is read.
  static void rejectRunWithoutClusters(uint32_t k, const UData& reader) {
    UKMeans(k).rejectRunWithoutClusters(reader);
  }
  // The Failure of the share's load, which the run meets after seeding, where a reader of
  // the whole dataset would (seeding may meet it, or another fault, first).
  void deferLoadFailure(const Failure& failure) { loadFailure.emplace(failure); }

  // As runWithRule (RunVariant.h), restarts as bestOfRestarts makes them.
  template <AssignmentRule Rule>
  RunReport clusterWithRestarts(UKMeans& clustering, UData& reader, const RunSettings& settings);
  template <AssignmentRule Rule>
  RunReport clusterWith(UKMeans& run, Rule& rule, UData& reader, const RunSettings& settings);

 private:
  void seed(UKMeans& run, UData& reader, const RunSettings& settings);
  template <class Rule>
  void sumsOfPass(UKMeans& run, Rule& rule, std::optional<InMemoryPasses<Rule>>& passes,
                  std::optional<StreamedPasses<Rule>>& streamed);
  template <class Rule>
  void continueStreamedSums(UKMeans& run, Rule& rule, StreamedPasses<Rule>& streamed);
  void awaitEveryCarry(uint32_t k);
  // The run's sums and sample counts as this share's carries.
  void carrySums(const UKMeans& run);
  template <class Rule>
  void continueEverySum(uint32_t k, InMemoryPasses<Rule>& passes, uint32_t thread);
  template <class Rule>
  void continueSum(uint32_t cluster, InMemoryPasses<Rule>& passes);
  template <class Rule>
  void membersAndCosts(UKMeans& run, const Rule& rule, std::optional<InMemoryPasses<Rule>>& passes,
                       std::optional<StreamedPasses<Rule>>& streamed);
  template <class Rule>
  void streamedMembersAndCosts(UKMeans& run, const Rule& rule, StreamedPasses<Rule>& streamed);

  Link& link;
  // Per cluster, what this share hands on: its running sums and their sample count (in
  // the place of two floats), or its running cost; and what the share before handed on.
  uint32_t dimension = 0;
  std::vector<float> carries;
  std::vector<float> received;
  // Per cluster, within a pass: its carry has arrived, and its sums are continued.
  std::vector<std::atomic<uint8_t>> arrived;
  std::vector<std::atomic<uint8_t>> continued;
  std::atomic<uint32_t> nextCluster{0};
  std::optional<Failure> loadFailure;
};

// Every share has every cluster's cost, so all keep the same restart.
template <class Link>
template <AssignmentRule Rule>
RunReport SharedRun<Link>::clusterWithRestarts(UKMeans& clustering, UData& reader,
                                               const RunSettings& settings) {
  return bestOfRestarts<Rule>(clustering, settings,
                              [&](UKMeans& run, Rule& rule, const RunSettings& restart) {
                                return clusterWith(run, rule, reader, restart);
                              });
}

template <class Link>
template <AssignmentRule Rule>
RunReport SharedRun<Link>::clusterWith(UKMeans& run, Rule& rule, UData& reader,
                                       const RunSettings& settings) {
  RunReport report;
  report.requestedK = run.k;
  run.rejectRunWithoutClusters(reader);
  seed(run, reader, settings);
  if (loadFailure) throw *loadFailure;
  rule.prepare(reader, std::as_const(run.clusters));
  std::optional<InMemoryPasses<Rule>> passes;
  std::optional<StreamedPasses<Rule>> streamed;
  if (const RecordStore* records = reader.records(); records != nullptr) {
    const uint64_t units =
        AssignsSamples<Rule> ? records->getSampleCount() : records->getObjectCount();
    passes.emplace(*records, run.k, UKMeans::threadsFor(settings, units), settings.team);
  } else if (reader.getObjectCount() > 0) {
    // As a run of one process over a reader without its records: one thread unless the
    // user chose more.
    const uint32_t threads =
        settings.threads > 1 ? UKMeans::threadsFor(settings, reader.getObjectCount()) : 1;
    streamed.emplace(reader, threads, settings.team);
  }
  dimension = reader.getDimension();
  carries.assign(size_t{run.k} * (dimension + 2), 0.0f);
  received.assign(size_t{run.k} * (dimension + 2), 0.0f);
  arrived = std::vector<std::atomic<uint8_t>>(run.k);
  continued = std::vector<std::atomic<uint8_t>>(run.k);
  link.expectCarries(run.k);
  link.agree();
  run.cycleWatch.start(run.clusters);
  while (true) {
    reader.requireUnchangedFile();
    run.startPass(reader.getDimension());
    rule.beginPass(std::as_const(run.clusters));
    // The first share's sums start from zero, as one process's do: they follow its
    // assignment block by block, and its carries are ready when the assignment ends. A
    // share that is the whole dataset makes the passes of one process.
    const bool alone = link.isFirst() && link.isLast();
    if (passes && link.isFirst()) {
      passes->computeSums(rule, std::as_const(run.clusters), run.accumulators, run.sampleCounts);
    } else if (streamed && alone) {
      streamed->computeSums(rule, run.clusters, run.accumulators, run.sampleCounts);
    } else if (passes) {
      passes->assignUnits(rule, std::as_const(run.clusters));
    }
    link.agree();
    if (!alone) sumsOfPass(run, rule, passes, streamed);
    run.turnSumsIntoMeans();
    ++report.passes;
    run.requireFiniteMeans(report.passes);
    const bool settled = run.meansEqualCentroids();
    report.stoppedOnCycle = !settled && run.cycleWatch.returnsToSavedSet(run.accumulators);
    report.stoppedAtPassLimit =
        !settled && !report.stoppedOnCycle && report.passes == settings.maxPasses;
    if (settled || report.stoppedOnCycle || report.stoppedAtPassLimit) {
      if (settings.onPass) settings.onPass({report.passes, 0});
      break;
    }
    const uint32_t moved = run.moveCentroids();
    run.cycleWatch.afterMove(run.clusters);
    if (settings.onPass) settings.onPass({report.passes, moved});
  }
  membersAndCosts(run, std::as_const(rule), passes, streamed);
  run.addCostsToTotal(report.passes);
  rule.finish(report);
  if (report.pruneCount) report.pruneCount = link.sumOverShares(*report.pruneCount);
  if (report.expectedDistances) {
    report.expectedDistances = link.sumOverShares(*report.expectedDistances);
  }
  return report;
}

// The seeds are chosen on the first share from every share's first samples (for k-means++
// all of them: N first samples sent once per run) and sent to all.
template <class Link>
void SharedRun<Link>::seed(UKMeans& run, UData& reader, const RunSettings& settings) {
  const bool plusPlus = settings.seeding == Seeding::kMeansPlusPlus;
  const std::string piece = sharedrun::firstSamplesOfShare(reader, plusPlus ? 0 : run.k);
  link.agree();
  const std::vector<std::string> pieces = link.gatherToFirst(piece);
  std::string seeds;
  if (link.isFirst()) {
    seeds = sharedrun::packTuples(sharedrun::seedsFromShares(pieces, reader.getDimension(),
                                                             reader.getDatasetObjectCount(), run.k,
                                                             plusPlus, settings.seed));
  }
  link.agree();
  link.broadcastFromFirst(seeds);
  run.seedWith(sharedrun::unpackTuples(seeds, reader.getDimension()));
}

// A carry is the cluster's running sums and their sample count, in dimension + 2 floats.
template <class Link>
template <class Rule>
void SharedRun<Link>::sumsOfPass(UKMeans& run, Rule& rule,
                                 std::optional<InMemoryPasses<Rule>>& passes,
                                 std::optional<StreamedPasses<Rule>>& streamed) {
  const size_t carryFloats = size_t{dimension} + 2;
  const size_t carrySize = carryFloats * sizeof(float);
  if (!link.isFirst()) link.postCarryReceipts(received.data(), carrySize, run.k);
  std::optional<Failure> failed;
  if (passes && link.isFirst()) {
    // Its sums are formed: every carry goes on at once.
    carrySums(run);
    for (uint32_t j = 0; j < run.k; ++j)
      link.sendCarry(carries.data() + j * carryFloats, carrySize);
  } else if (streamed) {
    try {
      continueStreamedSums(run, rule, *streamed);
    } catch (const Failure& failure) {
      // The carries still go on (as given), so that no share waits for them; the failure
      // stops this share once the sums are shared, and the others at their next agree().
      failed.emplace(failure);
      std::copy(received.begin(), received.end(), carries.begin());
    }
    if (!link.isLast()) {
      for (uint32_t j = 0; j < run.k; ++j)
        link.sendCarry(carries.data() + j * carryFloats, carrySize);
    }
  } else if (passes) {
    for (uint32_t j = 0; j < run.k; ++j) {
      arrived[j].store(0, std::memory_order_relaxed);
      continued[j].store(0, std::memory_order_relaxed);
    }
    nextCluster.store(0, std::memory_order_relaxed);
    passes->onEveryThread([&](uint32_t t) { continueEverySum(run.k, *passes, t); });
  } else {
    // A share without objects hands on what it is given.
    for (uint32_t j = 0; j < run.k; ++j) {
      while (!link.isFirst() && !link.carryArrived(j)) {
      }
      std::copy_n(received.data() + j * carryFloats, carryFloats, carries.data() + j * carryFloats);
      if (!link.isLast()) link.sendCarry(carries.data() + j * carryFloats, carrySize);
    }
  }
  link.finishCarries();
  link.broadcastFromLast(carries.data(), carries.size() * sizeof(float));
  if (failed) throw *failed;
  for (uint32_t j = 0; j < run.k; ++j) {
    const float* total = carries.data() + j * carryFloats;
    std::copy_n(total, dimension, run.accumulators[j].coordinateData());
    std::memcpy(&run.sampleCounts[j], total + dimension, sizeof(uint64_t));
  }
}

template <class Link>
void SharedRun<Link>::awaitEveryCarry(uint32_t k) {
  for (uint32_t j = 0; j < k; ++j) {
    while (!link.carryArrived(j)) {
    }
  }
}

// Every cluster's sums, from the carries on, in one streamed pass over the share's objects
// (the first share's from zero, as a pass over the whole dataset).
template <class Link>
template <class Rule>
void SharedRun<Link>::continueStreamedSums(UKMeans& run, Rule& rule,
                                           StreamedPasses<Rule>& streamed) {
  const size_t carryFloats = size_t{dimension} + 2;
  awaitEveryCarry(run.k);
  for (uint32_t j = 0; j < run.k; ++j) {
    const float* in = received.data() + j * carryFloats;
    std::copy_n(in, dimension, run.accumulators[j].coordinateData());
    std::memcpy(&run.sampleCounts[j], in + dimension, sizeof(uint64_t));
  }
  streamed.continueSums(rule, run.clusters, run.accumulators, run.sampleCounts);
  carrySums(run);
}

template <class Link>
void SharedRun<Link>::carrySums(const UKMeans& run) {
  const size_t carryFloats = size_t{dimension} + 2;
  for (uint32_t j = 0; j < run.k; ++j) {
    float* out = carries.data() + j * carryFloats;
    std::copy_n(run.accumulators[j].coordinateData(), dimension, out);
    std::memcpy(out + dimension, &run.sampleCounts[j], sizeof(uint64_t));
  }
}

// Clusters are taken in order, each by one thread once its carry has arrived. The caller's
// thread (0) alone talks to the other shares: it notes the carries that have arrived,
// sends on the continued sums in cluster order, and continues sums itself in between.
template <class Link>
template <class Rule>
void SharedRun<Link>::continueEverySum(uint32_t k, InMemoryPasses<Rule>& passes, uint32_t thread) {
  constexpr auto spinBeforeSleeping = std::chrono::microseconds(200);
  if (thread != 0) {
    for (uint32_t j; (j = nextCluster.fetch_add(1)) < k;) {
      const auto hasArrived = [&] { return arrived[j].load(std::memory_order_acquire) != 0; };
      if (!spinUntil(hasArrived, spinBeforeSleeping)) {
        while (!hasArrived()) arrived[j].wait(0, std::memory_order_acquire);
      }
      continueSum(j, passes);
    }
    return;
  }
  const size_t carryFloats = size_t{dimension} + 2;
  uint32_t noted = 0;
  uint32_t sent = 0;
  while (sent < k) {
    while (noted < k && link.carryArrived(noted)) {
      arrived[noted].store(1, std::memory_order_release);
      arrived[noted].notify_one();
      ++noted;
    }
    while (sent < k && continued[sent].load(std::memory_order_acquire) != 0) {
      if (!link.isLast()) link.sendCarry(carries.data() + sent * carryFloats, carryFloats * 4);
      ++sent;
    }
    uint32_t j = nextCluster.load();
    if (j < k && j < noted && nextCluster.compare_exchange_strong(j, j + 1)) {
      continueSum(j, passes);
    } else if (j >= k || j >= noted) {
      std::this_thread::yield();
    }
  }
}

template <class Link>
template <class Rule>
void SharedRun<Link>::continueSum(uint32_t cluster, InMemoryPasses<Rule>& passes) {
  const size_t carryFloats = size_t{dimension} + 2;
  const float* in = received.data() + cluster * carryFloats;
  uint64_t count = 0;
  std::memcpy(&count, in + dimension, sizeof count);
  float* out = carries.data() + cluster * carryFloats;
  passes.continueSums(cluster, in, count);
  std::copy_n(passes.sumsOf(cluster), dimension, out);
  count = passes.sampleCountOf(cluster);
  std::memcpy(out + dimension, &count, sizeof count);
  continued[cluster].store(1, std::memory_order_release);
}

template <class Link>
template <class Rule>
void SharedRun<Link>::membersAndCosts(UKMeans& run, const Rule& rule,
                                      std::optional<InMemoryPasses<Rule>>& passes,
                                      std::optional<StreamedPasses<Rule>>& streamed) {
  link.agree();
  if (streamed) return streamedMembersAndCosts(run, rule, *streamed);
  std::byte* costs = reinterpret_cast<std::byte*>(carries.data());
  for (uint32_t j = 0; j < run.k; ++j) {
    std::byte* out = costs + size_t{j} * sizeof(double);
    double cost = 0.0;
    if (!link.isFirst()) link.receiveCarry(&cost, sizeof cost);
    if (passes) {
      passes->fillMembersAndCost(rule, run.clusters, j, cost);
      cost = run.clusters[j].getCost();
    } else {
      run.clusters[j].clearMembers();
    }
    std::memcpy(out, &cost, sizeof cost);
    if (!link.isLast()) link.sendCarry(out, sizeof cost);
  }
  link.finishCarries();
  link.broadcastFromLast(costs, size_t{run.k} * sizeof(double));
  for (uint32_t j = 0; j < run.k; ++j) {
    double cost;
    std::memcpy(&cost, costs + size_t{j} * sizeof(double), sizeof cost);
    run.clusters[j].setCost(cost);
  }
  // As a share read from its spill file does.
  link.agree();
}

// A share read from its spill file takes every cluster's running cost, charges its objects
// in one streamed read and hands every cost on.
template <class Link>
template <class Rule>
void SharedRun<Link>::streamedMembersAndCosts(UKMeans& run, const Rule& rule,
                                              StreamedPasses<Rule>& streamed) {
  std::byte* costs = reinterpret_cast<std::byte*>(carries.data());
  for (uint32_t j = 0; j < run.k; ++j) {
    double cost = 0.0;
    if (!link.isFirst()) link.receiveCarry(&cost, sizeof cost);
    std::memcpy(costs + size_t{j} * sizeof(double), &cost, sizeof cost);
    run.clusters[j].setCost(cost);
    run.clusters[j].clearMembers();
  }
  std::optional<Failure> failed;
  try {
    streamed.addMembersAndCosts(rule, run.clusters);
    for (uint32_t j = 0; j < run.k; ++j) {
      const double cost = run.clusters[j].getCost();
      std::memcpy(costs + size_t{j} * sizeof(double), &cost, sizeof cost);
    }
  } catch (const Failure& failure) {
    failed.emplace(failure);  // the costs as given go on
  }
  if (!link.isLast()) {
    for (uint32_t j = 0; j < run.k; ++j) {
      link.sendCarry(costs + size_t{j} * sizeof(double), sizeof(double));
    }
  }
  link.finishCarries();
  link.broadcastFromLast(costs, size_t{run.k} * sizeof(double));
  // The failing share stops with its failure, which the others meet here.
  if (failed) throw *failed;
  link.agree();
  for (uint32_t j = 0; j < run.k; ++j) {
    double cost;
    std::memcpy(&cost, costs + size_t{j} * sizeof(double), sizeof cost);
    run.clusters[j].setCost(cost);
  }
}
