#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Failure.h"
#include "KMeansPlusPlusSeeding.h"
#include "RecordPasses.h"
#include "RunSettings.h"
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
// object without samples ends them, with the Failure a reader gives there.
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
// once; the last share's sums are every share's means. Seeding, the change test, the cycle
// watch and the lowering of K are decided once, from the same bytes on every share. The
// members' costs run on from share to share as the sums do; each share keeps the members
// among its own objects.
//
// The reader holds one share (UData::restrictTo) with its records in memory, loaded by the
// caller; the link (ShareLink above) reaches the other shares.
template <class Link>
class SharedRun {
  static_assert(ShareLink<Link>);

 public:
  explicit SharedRun(Link& link) : link(link) {}

  // As runWithRule (RunVariant.h): with k-means++ and restarts above 1, the restart of
  // lowest total cost.
  template <AssignmentRule Rule>
  RunReport clusterWithRestarts(UKMeans& clustering, UData& reader, const RunSettings& settings);
  template <AssignmentRule Rule>
  RunReport clusterWith(UKMeans& run, Rule& rule, UData& reader, const RunSettings& settings);

 private:
  void seed(UKMeans& run, UData& reader, const RunSettings& settings);
  template <class Rule>
  void sumsOfPass(UKMeans& run, std::optional<RecordPasses<Rule>>& passes);
  template <class Rule>
  void membersAndCosts(UKMeans& run, const Rule& rule, std::optional<RecordPasses<Rule>>& passes);

  Link& link;
  // Per cluster, what this share hands on: its running sums and their sample count, or
  // its running cost.
  std::vector<std::byte> carries;
  std::vector<std::byte> incoming;
  std::vector<float> carriedSums;
};

template <class Link>
template <AssignmentRule Rule>
RunReport SharedRun<Link>::clusterWithRestarts(UKMeans& clustering, UData& reader,
                                               const RunSettings& settings) {
  const uint32_t restarts = settings.seeding == Seeding::kMeansPlusPlus ? settings.restarts : 1;
  if (restarts <= 1) {
    Rule rule;
    RunReport report = clusterWith(clustering, rule, reader, settings);
    report.passesOfAllRestarts = report.passes;
    return report;
  }
  const uint32_t k = clustering.getK();
  RunReport best;
  uint64_t passes = 0;
  for (uint32_t r = 0; r < restarts; ++r) {
    RunSettings restart = settings;
    restart.seed = settings.seed + r;
    UKMeans candidate(k);
    Rule rule;
    RunReport report = clusterWith(candidate, rule, reader, restart);
    passes += report.passes;
    // Every share has every cluster's cost, so all keep the same restart.
    if (r == 0 || candidate.getTotalCost() < clustering.getTotalCost()) {
      clustering = std::move(candidate);
      best = report;
      best.keptRestart = r;
    }
  }
  best.restarts = restarts;
  best.passesOfAllRestarts = passes;
  return best;
}

template <class Link>
template <AssignmentRule Rule>
RunReport SharedRun<Link>::clusterWith(UKMeans& run, Rule& rule, UData& reader,
                                       const RunSettings& settings) {
  static_assert(AssignsRecords<Rule>, "a shared run makes its passes over records");
  RunReport report;
  report.requestedK = run.k;
  run.rejectRunWithoutClusters(reader);
  seed(run, reader, settings);
  rule.prepare(reader, std::as_const(run.clusters));
  std::optional<RecordPasses<Rule>> passes;
  if (reader.getObjectCount() > 0) {
    const RecordStore* records = reader.records();
    if (records == nullptr) {
      throw Failure(Failure::badInput, "the records of this share are not in memory",
                    reader.getFileName());
    }
    const uint64_t units =
        AssignsSampleRecords<Rule> ? records->getSampleCount() : records->getObjectCount();
    passes.emplace(*records, run.k, UKMeans::threadsFor(settings, units));
  }
  const size_t carrySize = size_t{reader.getDimension()} * sizeof(float) + sizeof(uint64_t);
  carries.assign(size_t{run.k} * carrySize, std::byte{0});
  incoming.assign(carrySize, std::byte{0});
  carriedSums.assign(reader.getDimension(), 0.0f);
  link.expectCarries(run.k);
  link.agree();
  run.cycleWatch.start(run.clusters);
  while (true) {
    reader.requireUnchangedFile();
    run.startPass(reader.getDimension());
    rule.beginPass(std::as_const(run.clusters));
    if (passes) passes->assignUnits(rule, std::as_const(run.clusters));
    link.agree();
    sumsOfPass(run, passes);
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
  membersAndCosts(run, std::as_const(rule), passes);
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

template <class Link>
template <class Rule>
void SharedRun<Link>::sumsOfPass(UKMeans& run, std::optional<RecordPasses<Rule>>& passes) {
  const uint32_t dimension = static_cast<uint32_t>(carriedSums.size());
  const size_t sumsSize = size_t{dimension} * sizeof(float);
  const size_t carrySize = incoming.size();
  for (uint32_t j = 0; j < run.k; ++j) {
    std::byte* out = carries.data() + size_t{j} * carrySize;
    if (link.isFirst()) {
      std::fill(incoming.begin(), incoming.end(), std::byte{0});
    } else {
      link.receiveCarry(incoming.data(), carrySize);
    }
    if (passes) {
      uint64_t count;
      std::memcpy(carriedSums.data(), incoming.data(), sumsSize);
      std::memcpy(&count, incoming.data() + sumsSize, sizeof count);
      passes->continueSums(j, carriedSums.data(), count);
      count = passes->sampleCountOf(j);
      std::memcpy(out, passes->sumsOf(j), sumsSize);
      std::memcpy(out + sumsSize, &count, sizeof count);
    } else {
      std::memcpy(out, incoming.data(), carrySize);
    }
    if (!link.isLast()) link.sendCarry(out, carrySize);
  }
  link.finishCarries();
  link.broadcastFromLast(carries.data(), carries.size());
  for (uint32_t j = 0; j < run.k; ++j) {
    const std::byte* total = carries.data() + size_t{j} * carrySize;
    std::memcpy(run.accumulators[j].coordinateData(), total, sumsSize);
    std::memcpy(&run.sampleCounts[j], total + sumsSize, sizeof(uint64_t));
  }
}

template <class Link>
template <class Rule>
void SharedRun<Link>::membersAndCosts(UKMeans& run, const Rule& rule,
                                      std::optional<RecordPasses<Rule>>& passes) {
  link.agree();
  for (uint32_t j = 0; j < run.k; ++j) {
    std::byte* out = carries.data() + size_t{j} * sizeof(double);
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
  link.broadcastFromLast(carries.data(), size_t{run.k} * sizeof(double));
  for (uint32_t j = 0; j < run.k; ++j) {
    double cost;
    std::memcpy(&cost, carries.data() + size_t{j} * sizeof(double), sizeof cost);
    run.clusters[j].setCost(cost);
  }
}
