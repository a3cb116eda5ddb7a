#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "AvailableMemory.h"
#include "CyclingDataset.h"
#include "DatasetLoad.h"
#include "Failure.h"
#include "GeneratedDataset.h"
#include "InMemoryPasses.h"
#include "ReaderEnvironment.h"
#include "ResultWriter.h"
#include "RunVariant.h"
#include "ScratchDir.h"
#include "StreamedPasses.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

// Where a run's objects come from on its passes, and how many threads share them. The
// reference parses the text as the run's steps read it, without the programs' load first.
struct Mode {
  const char* name;
  bool spill;
  uint64_t recordMemory;
  uint32_t threads;
  bool loaded = true;
};

const Mode textOnly{"text, not loaded", false, 0, 1, false};
const Mode modes[] = {
    {"text", false, 0, 1},
    {"spill file", true, 0, 1},
    {"spill file, 3 threads", true, 0, 3},
    {"text, 4 threads", false, 0, 4},
    {"records, 1 thread", false, 1 << 30, 1},
    {"records, 2 threads", false, 1 << 30, 2},
    {"records, 3 threads", true, 1 << 30, 3},
    {"records, every core", false, 1 << 30, 0},
};

// Everything a run shows: the result file (written by the mode's threads), the console's
// prune count, the passes and how the run ended, the total cost's bits; or the failure it
// ended with.
std::string outcome(const RunVariant& variant, const std::string& file, uint32_t k,
                    const Mode& mode, uint32_t maxPasses = 0) {
  UData::Settings spill;
  spill.spill.enabled = mode.spill;
  spill.recordMemory = mode.recordMemory;
  UData reader(file, spill);
  UKMeans run(k);
  RunSettings settings;
  settings.threads = mode.threads;
  settings.maxPasses = maxPasses;
  try {
    if (mode.loaded) loadDataset(reader, settings.threads);
    const RunReport report = variant.cluster(run, reader, settings);
    std::ostringstream text;
    ResultWriter(run, reader, mode.threads).write(text);
    text << "passes " << report.passes << " cycle " << report.stoppedOnCycle << " limit "
         << report.stoppedAtPassLimit << " total " << std::bit_cast<uint64_t>(run.getTotalCost());
    if (report.pruneCount) text << " prun:" << *report.pruneCount;
    return text.str();
  } catch (const Failure& failure) {
    return std::string("failure ") + std::to_string(failure.getStatus()) + ": " + failure.what();
  }
}

void expectSameOutcomeInEveryMode(const std::string& file, uint32_t k, const std::string& what,
                                  uint32_t maxPasses = 0) {
  for (const RunVariant& variant : runVariants) {
    const std::string expected = outcome(variant, file, k, textOnly, maxPasses);
    for (const Mode& mode : modes) {
      EXPECT_EQ(outcome(variant, file, k, mode, maxPasses), expected)
          << what << ", k " << k << ", variant " << variant.label << ", " << mode.name;
    }
  }
}

// Objects whose first samples take only three distinct values, so that seeding lowers
// any larger K to 3.
std::string fewSeedsDataset(uint32_t objects) {
  std::string text = std::to_string(objects) + " 2\n";
  uint32_t sampleId = 0;
  for (uint32_t i = 0; i < objects; ++i) {
    text += std::to_string(i) + " 2 1\n";
    text += std::to_string(sampleId++) + " " + std::to_string(i % 3) + " 0 0.5\n";
    text += std::to_string(sampleId++) + " " + std::to_string((i * 7919) % 101) + ".25 " +
            std::to_string(i % 17) + " 0.5\n";
  }
  return text;
}

TEST(RecordRun, EveryVariantEndsAlikeForAnyThreadCountAndAnySourceOfObjects) {
  DatasetShape mixed;  // 1 to 5 samples per object: objects straddle every block
  mixed.objects = 3000;
  mixed.dimension = 2;
  mixed.maxSamples = 5;
  DatasetShape wide;
  wide.objects = 1500;
  wide.dimension = 7;  // no register kernel of its own
  wide.maxSamples = 8;
  wide.clusters = 6;
  wide.seed = 7;
  DatasetShape exact;  // one sample per object, as the reference datasets have
  exact.objects = 2500;
  exact.dimension = 1;
  exact.maxSamples = 1;
  exact.seed = 11;
  DatasetShape holes;  // objects without samples after the first
  holes.objects = 1200;
  holes.emptyObjects = true;
  holes.seed = 5;
  // The compact form: the passes read the spill file in place, in blocks that the
  // samples cut short of their objects.
  DatasetShape plain;
  plain.objects = 2500;
  plain.maxSamples = 9;
  plain.plain = true;
  plain.seed = 9;
  ScratchDir dir;
  for (const DatasetShape& shape : {mixed, wide, exact, holes, plain}) {
    const std::string file = dir.write("set", generatedDataset(shape));
    for (uint32_t k : {1u, 3u, 8u, 20u}) {
      expectSameOutcomeInEveryMode(file, k, "dimension " + std::to_string(shape.dimension));
    }
  }
}

TEST(RecordRun, CyclesLoweredKAndPassLimitsEndAlike) {
  ScratchDir dir;
  const std::string cycling = dir.write("cycling", cyclingDataset);
  expectSameOutcomeInEveryMode(cycling, 2, "cycling");
  // The second object has no samples: a pass that reads it from the text into a holder
  // that has held nothing yet must not take it for a caller's empty holder.
  const std::string emptySecond = dir.write("empty", "3 1\n0 1 1 0 1 1\n1 0 1\n2 1 1 1 2 1\n");
  expectSameOutcomeInEveryMode(emptySecond, 1, "empty second object");
  const std::string fewSeeds = dir.write("few", fewSeedsDataset(2000));
  expectSameOutcomeInEveryMode(fewSeeds, 5, "three seeds");
  DatasetShape shape;
  shape.objects = 2000;
  const std::string file = dir.write("set", generatedDataset(shape));
  for (uint32_t maxPasses : {1u, 2u, 3u}) {
    expectSameOutcomeInEveryMode(file, 6, "limit " + std::to_string(maxPasses), maxPasses);
  }
}

// A text that the threads find amiss is read as it is without them: each run fails where
// and as it does on one thread.
TEST(RecordRun, FaultyDatasetsFailAlikeForAnyThreadCount) {
  const std::string sound = fewSeedsDataset(2000);
  const std::string lateSample = "\n1500 2 1\n3000 0 0 0.5\n";
  std::string badLate = sound;
  badLate.replace(badLate.find(lateSample), lateSample.size(), "\n1500 2 1\n3000 0 x 0.5\n");
  const size_t object = sound.find("\n1500 2 1\n");
  const std::string emptyObject =
      sound.substr(0, object) + "\n1500 0 1" + sound.substr(sound.find("\n1501 2 1\n"));
  // Seeding meets the object without samples before any pass meets the bad number.
  std::string emptyThenBad = emptyObject;
  const std::string laterSample = "\n1800 2 1\n3600 0 0 0.5\n";
  emptyThenBad.replace(emptyThenBad.find(laterSample), laterSample.size(),
                       "\n1800 2 1\n3600 0 x 0.5\n");
  ScratchDir dir;
  expectSameOutcomeInEveryMode(dir.write("late", badLate), 4, "a bad number late");
  expectSameOutcomeInEveryMode(dir.write("late", badLate), 0, "a bad number late, no cluster");
  expectSameOutcomeInEveryMode(dir.write("empty", emptyObject), 4, "an object without samples");
  expectSameOutcomeInEveryMode(dir.write("both", emptyThenBad), 4, "no samples, then bad");
  expectSameOutcomeInEveryMode(dir.write("cut", sound.substr(0, sound.size() / 2)), 4, "cut short");
}

// A rule that takes its choices from a script, one assignment of every object per pass.
struct ScriptedRule {
  struct Scratch {};
  const std::vector<uint32_t>* script = nullptr;
  uint32_t assign(const ObjectRecord&, uint32_t row, const std::vector<UCluster>&, Scratch&) {
    return (*script)[row];
  }
  double charge(const ObjectRecord&, uint32_t, uint32_t, const std::vector<UCluster>&) const {
    return 0.0;
  }
  void collect(Scratch&) {}
};

// The sums of one cluster, summed from the start in file order.
std::vector<float> sumsFromScratch(const RecordStore& store, const std::vector<uint32_t>& script,
                                   uint32_t cluster, uint64_t& count) {
  std::vector<float> sum(store.getDimension(), 0.0f);
  count = 0;
  for (uint32_t i = 0; i < store.getObjectCount(); ++i) {
    if (script[i] != cluster) continue;
    for (uint64_t s = store.firstSampleOf(i); s < store.firstSampleOf(i + 1); ++s) {
      const float* x = store.sampleCoordinates(s);
      for (uint32_t l = 0; l < store.getDimension(); ++l) sum[l] = sum[l] + x[l];
      ++count;
    }
  }
  return sum;
}

// Every cluster's sums (their bits) and sample count after a pass are those of summing its
// members under the script from the start.
void expectSumsFromScratch(const RecordStore& store, const std::vector<uint32_t>& script,
                           const std::vector<UTuple>& sums, const std::vector<uint64_t>& counts,
                           size_t pass) {
  for (uint32_t j = 0; j < sums.size(); ++j) {
    uint64_t expectedCount = 0;
    const std::vector<float> expected = sumsFromScratch(store, script, j, expectedCount);
    EXPECT_EQ(counts[j], expectedCount) << "pass " << pass << ", cluster " << j;
    for (uint32_t l = 0; l < store.getDimension(); ++l) {
      EXPECT_EQ(std::bit_cast<uint32_t>(sums[j].coordinate(l)),
                std::bit_cast<uint32_t>(expected[l]))
          << "pass " << pass << ", cluster " << j << ", coordinate " << l;
    }
  }
}

// A reader of a generated dataset that holds its records in memory once loaded.
UData readerInMemory(ScratchDir& dir, const DatasetShape& shape) {
  UData::Settings settings;
  settings.spill.enabled = false;
  settings.recordMemory = 1 << 30;
  return UData(dir.write("set", generatedDataset(shape)), settings);
}

UData::Settings withoutRecordMemory() {
  UData::Settings spillOnly;
  spillOnly.recordMemory = 0;
  return spillOnly;
}

// One pass over a reader without record memory: its spill file then holds every object,
// so its later passes read the file in place.
void fillSpillFile(UData& reader) {
  for (reader.rewind(); reader.hasNext();) reader.readNextRecord();
}

// A generated dataset's records in memory, and a reader of the same file whose spill file
// holds every object.
struct SpilledInPlace {
  explicit SpilledInPlace(const DatasetShape& shape)
      : inMemory(readerInMemory(dir, shape)),
        reader(inMemory.getFileName(), withoutRecordMemory()) {
    inMemory.loadRecords(1);
    fillSpillFile(reader);
  }
  ScratchDir dir;
  UData inMemory;
  UData reader;
};

// Pass 0 assigns the script; each later one moves one object: a member of cluster 0 to
// cluster 1 first, last and in the middle of its list, then one back and one of cluster 2
// to cluster 0, and the last moves nothing, so every cluster keeps its sums. After every
// pass each cluster's sums and count are those of summing its members from the start.
template <class Rule = ScriptedRule, class Passes>
void expectResumedSumsFromScratch(Passes& passes, const RecordStore& store,
                                  std::vector<uint32_t>& script, uint32_t k) {
  Rule rule;
  rule.script = &script;
  std::vector<UCluster> clusters(k);
  std::vector<UTuple> sums(k, UTuple(store.getDimension(), 0));
  std::vector<uint64_t> counts(k);
  std::vector<uint32_t> members;
  for (uint32_t i = 0; i < store.getObjectCount(); ++i) {
    if (script[i] == 0) members.push_back(i);
  }
  const uint32_t ofCluster2 =
      static_cast<uint32_t>(std::find(script.begin(), script.end(), 2u) - script.begin());
  const std::vector<std::pair<uint32_t, uint32_t>> moves = {
      {0, script[0]},      {members.front(), 1},
      {members.back(), 1}, {members[members.size() / 2], 1},
      {members.back(), 0}, {ofCluster2, 0},
      {ofCluster2, 0}};
  for (size_t pass = 0; pass < moves.size(); ++pass) {
    script[moves[pass].first] = moves[pass].second;
    for (UTuple& sum : sums) std::fill_n(sum.coordinateData(), store.getDimension(), 0.0f);
    passes.computeSums(rule, clusters, sums, counts);
    expectSumsFromScratch(store, script, sums, counts, pass);
  }
}

TEST(RecordRun, ResumedSumsEqualSummingEveryMemberAfterAChangeFirstLastOrInTheMiddle) {
  DatasetShape shape;  // several blocks of checkpoints, and sums that rounding tells apart
  shape.objects = 5000;
  shape.dimension = 3;
  shape.maxSamples = 4;
  ScratchDir dir;
  UData reader = readerInMemory(dir, shape);
  reader.loadRecords(1);
  const RecordStore* store = reader.records();
  ASSERT_NE(store, nullptr);
  const uint32_t k = 3;
  // Members scattered one by one, and members in runs of neighbours that straddle blocks
  // (added as one stretch of samples).
  const auto scattered = [](uint32_t i) { return (i * 7 + i / 5) % 3; };
  const auto runs = [](uint32_t i) { return (i / 37 + i / 1000) % 3; };
  std::vector<uint32_t> script(shape.objects);
  for (const auto& scriptOf :
       {std::function<uint32_t(uint32_t)>(scattered), std::function<uint32_t(uint32_t)>(runs)}) {
    for (uint32_t threads : {1u, 3u, 4u, 16u}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      for (uint32_t i = 0; i < shape.objects; ++i) script[i] = scriptOf(i);
      InMemoryPasses<ScriptedRule> passes(*store, k, threads);
      expectResumedSumsFromScratch(passes, *store, script, k);
    }
  }
}

// Passes in which a few objects move within a block: one or two at a time, whose samples
// are moved in the block's copy too, or three, after which the block is copied again;
// between neighbouring and distant clusters, into a cluster that has no members in the
// block yet and out of its last one, and objects without samples among them. After every
// pass each cluster's sums and count are those of summing its members from the start.
TEST(RecordRun, SumsAfterAFewMovesWithinBlocksEqualSummingEveryMember) {
  DatasetShape shape;  // six blocks of objects of 0 to 4 samples
  shape.objects = 3000;
  shape.dimension = 3;
  shape.maxSamples = 4;
  shape.emptyObjects = true;
  ScratchDir dir;
  UData reader = readerInMemory(dir, shape);
  reader.loadRecords(1);
  const RecordStore& store = *reader.records();
  const uint32_t k = 5;  // cluster 4 starts empty
  const uint32_t blockObjects = 512;
  for (uint32_t threads : {1u, 3u, 16u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    std::vector<uint32_t> script(shape.objects);
    for (uint32_t i = 0; i < shape.objects; ++i) script[i] = (i * 7 + i / 5) % 4;
    std::mt19937 random(threads);
    ScriptedRule rule;
    rule.script = &script;
    std::vector<UCluster> clusters(k);
    std::vector<UTuple> sums(k, UTuple(store.getDimension(), 0));
    std::vector<uint64_t> counts(k);
    InMemoryPasses<ScriptedRule> passes(store, k, threads);
    for (uint32_t pass = 0; pass < 40; ++pass) {
      for (uint32_t block = 0; pass > 0 && block * blockObjects < shape.objects; ++block) {
        const uint32_t end = std::min(shape.objects, (block + 1) * blockObjects);
        const uint32_t moves = (pass + block) % 4;  // none in some blocks
        for (uint32_t m = 0; m < moves; ++m) {
          const uint32_t object = block * blockObjects + random() % (end - block * blockObjects);
          script[object] = (script[object] + 1 + random() % (k - 1)) % k;
        }
      }
      passes.computeSums(rule, clusters, sums, counts);
      expectSumsFromScratch(store, script, sums, counts, pass);
    }
  }
}

// The script's rule, as a rule that assigns from the row alone: its passes from the spill
// file list the members without reading a record.
struct RowAloneScriptedRule : ScriptedRule {
  static constexpr bool assignsFromRowAlone = true;
};

// From the spill file in place, a pass adds a cluster's members again only from the block
// in which it first changed, on any number of threads, more or fewer than the clusters,
// whether or not its rule reads the records.
TEST(RecordRun, ResumedSumsFromTheSpillFileEqualSummingEveryMember) {
  DatasetShape shape;  // compact, so that the spill file is read in place; several blocks
  shape.objects = 9000;
  shape.dimension = 3;
  shape.maxSamples = 4;
  shape.plain = true;
  SpilledInPlace set(shape);
  ASSERT_NE(set.inMemory.records(), nullptr);
  UData& reader = set.reader;
  const RecordStore& store = *set.inMemory.records();
  struct Case {
    const char* name;
    uint32_t k;
    std::function<uint32_t(uint32_t)> scriptOf;
  };
  const std::vector<Case> cases = {
      {"scattered", 3, [](uint32_t i) { return (i * 7 + i / 5) % 3; }},
      {"runs across blocks", 3, [](uint32_t i) { return (i / 37 + i / 3000) % 3; }},
      // More clusters than most thread counts; cluster 11 has members in the first and the
      // last block only, and cluster 12 none at all.
      {"many clusters, some absent from blocks", 13,
       [](uint32_t i) { return i < 2048 || i >= 8500 ? i % 12 : i % 11; }},
  };
  std::vector<uint32_t> script(shape.objects);
  for (const Case& c : cases) {
    for (uint32_t threads : {1u, 3u, 16u}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << threads << " threads");
      for (uint32_t i = 0; i < shape.objects; ++i) script[i] = c.scriptOf(i);
      StreamedPasses<ScriptedRule> passes(reader, threads);
      ASSERT_TRUE(passes.readsInPlace());
      expectResumedSumsFromScratch(passes, store, script, c.k);
      for (uint32_t i = 0; i < shape.objects; ++i) script[i] = c.scriptOf(i);
      StreamedPasses<RowAloneScriptedRule> rowAlone(reader, threads);
      ASSERT_TRUE(rowAlone.readsInPlace());
      expectResumedSumsFromScratch<RowAloneScriptedRule>(rowAlone, store, script, c.k);
    }
  }
}

// A rule that fails at one object, as a rule does whose tables do not fit the run.
struct FailingRule : ScriptedRule {
  uint32_t failAt = 0;
  uint32_t assign(const ObjectRecord& object, uint32_t row, const std::vector<UCluster>& clusters,
                  Scratch& scratch) {
    if (row == failAt) throw std::runtime_error("object " + std::to_string(row));
    return ScriptedRule::assign(object, row, clusters, scratch);
  }
};

TEST(RecordRun, AFailureInAPassReachesTheCallerWhateverTheThreadsWaitFor) {
  DatasetShape shape;
  shape.objects = 5000;
  ScratchDir dir;
  UData reader = readerInMemory(dir, shape);
  reader.loadRecords(1);
  ASSERT_NE(reader.records(), nullptr);
  const uint32_t k = 3;
  std::vector<uint32_t> script(shape.objects);
  for (uint32_t i = 0; i < shape.objects; ++i) script[i] = i % k;
  std::vector<UCluster> clusters(k);
  std::vector<UTuple> sums(k, UTuple(shape.dimension, 0));
  std::vector<uint64_t> counts;
  for (const uint32_t threads : {1u, 4u, 16u}) {
    for (const uint32_t failAt : {0u, 2600u, 4999u}) {
      FailingRule rule;
      rule.script = &script;
      rule.failAt = shape.objects;
      InMemoryPasses<FailingRule> passes(*reader.records(), k, threads);
      passes.computeSums(rule, clusters, sums, counts);
      // A later pass, with every block changing again, fails in one block only.
      std::rotate(script.begin(), script.begin() + 1, script.end());
      rule.failAt = failAt;
      EXPECT_THROW(passes.computeSums(rule, clusters, sums, counts), std::runtime_error)
          << threads << " threads, failing at " << failAt;
    }
  }
}

// The object lines of a result file come from many chunks, formatted on every thread and
// written in order through a ring of fewer slots than chunks: the same bytes for any thread
// count, from the records or from the spill file in place, as from the text.
TEST(RecordRun, TheResultFileIsTheSameWhateverThreadsFormatIt) {
  DatasetShape shape;  // about 40 chunks of objects
  shape.objects = 20000;
  shape.dimension = 2;
  ScratchDir dir;
  const std::string file = dir.write("set", generatedDataset(shape));
  const std::string expected = outcome(runVariantOf('D'), file, 5, textOnly);
  const Mode writers[] = {
      {"records, 1 thread", false, 1 << 30, 1},  {"records, 2 threads", false, 1 << 30, 2},
      {"records, 5 threads", false, 1 << 30, 5}, {"records, 16 threads", false, 1 << 30, 16},
      {"spill file, 3 threads", true, 0, 3},     {"spill file, 16 threads", true, 0, 16},
  };
  for (const Mode& mode : writers) {
    EXPECT_TRUE(outcome(runVariantOf('D'), file, 5, mode) == expected) << mode.name;
  }
}

// A stream that refuses its nth piece, as a full disk does.
class FailingStream : public std::streambuf {
 public:
  explicit FailingStream(int pieces) : piecesLeft(pieces) {}

 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize count) override {
    if (--piecesLeft == 0) throw Failure(Failure::cannotWrite, "disk full", "out");
    return count;
  }

 private:
  int piecesLeft;
};

// A write that fails while the other threads format or wait for a free slot reaches the
// caller, and no thread is left waiting.
TEST(RecordRun, AFailedWriteOfTheResultEndsEveryThread) {
  DatasetShape shape;
  shape.objects = 20000;
  ScratchDir dir;
  UData reader(dir.write("set", generatedDataset(shape)));
  loadDataset(reader, 4);
  UKMeans run(3);
  runVariantOf('D').cluster(run, reader, RunSettings());
  for (const uint32_t threads : {1u, 2u, 4u, 16u}) {
    for (const int failAt : {1, 6, 39}) {
      FailingStream buffer(failAt);
      std::ostream out(&buffer);
      out.exceptions(std::ios::badbit);
      EXPECT_THROW(ResultWriter(run, reader, threads).writeObjects(out), Failure)
          << threads << " threads, failing at piece " << failAt;
    }
  }
}

// From the spill file in place, a pass that fails leaves blocks assigned that it never
// added: the next pass must not take their clusters for unchanged.
TEST(RecordRun, APassFromTheSpillFileAfterAFailedOneEqualsSummingEveryMember) {
  DatasetShape shape;  // compact; blocks of 2,048 objects
  shape.objects = 9000;
  shape.maxSamples = 4;
  shape.plain = true;
  SpilledInPlace set(shape);
  ASSERT_NE(set.inMemory.records(), nullptr);
  UData& reader = set.reader;
  const RecordStore& store = *set.inMemory.records();
  const uint32_t k = 3;
  std::vector<UCluster> clusters(k);
  std::vector<UTuple> sums(k, UTuple(shape.dimension, 0));
  std::vector<uint64_t> counts(k);
  for (const uint32_t threads : {1u, 4u, 16u}) {
    // The last object of the third block: the blocks after it may be assigned already.
    for (const uint32_t failAt : {0u, 3 * 2048u - 1, 8999u}) {
      std::vector<uint32_t> script(shape.objects);
      for (uint32_t i = 0; i < shape.objects; ++i) script[i] = i % k;
      FailingRule rule;
      rule.script = &script;
      rule.failAt = shape.objects;
      StreamedPasses<FailingRule> passes(reader, threads);
      ASSERT_TRUE(passes.readsInPlace());
      passes.computeSums(rule, clusters, sums, counts);
      std::rotate(script.begin(), script.begin() + 1, script.end());
      rule.failAt = failAt;
      EXPECT_THROW(passes.computeSums(rule, clusters, sums, counts), std::runtime_error);
      rule.failAt = shape.objects;
      passes.computeSums(rule, clusters, sums, counts);
      for (uint32_t j = 0; j < k; ++j) {
        uint64_t expectedCount = 0;
        const std::vector<float> expected = sumsFromScratch(store, script, j, expectedCount);
        EXPECT_EQ(counts[j], expectedCount) << threads << " threads, failing at " << failAt;
        for (uint32_t l = 0; l < shape.dimension; ++l) {
          EXPECT_EQ(std::bit_cast<uint32_t>(sums[j].coordinate(l)),
                    std::bit_cast<uint32_t>(expected[l]))
              << threads << " threads, failing at " << failAt << ", cluster " << j;
        }
      }
    }
  }
}

TEST(RecordRun, TheMemoryCapComesFromTheEnvironment) {
  ScratchDir dir;
  const std::string file = dir.write("set", generatedDataset(DatasetShape{}));
  struct Case {
    const char* value;
    bool held;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"", true}, Case{"0", false}, Case{"16", true}}) {
    if (c.value == nullptr) {
      unsetenv("RAVLEK_MEMORY_CAP");
    } else {
      setenv("RAVLEK_MEMORY_CAP", c.value, 1);
    }
    UData data(file, readerSettingsFromEnvironment());
    data.loadRecords(1);
    EXPECT_EQ(data.records() != nullptr, c.held) << (c.value ? c.value : "unset");
  }
  // 2^44 MiB is the first number of MiB whose bytes do not fit in 64 bits.
  for (const char* value : {"-1", "12x", "lots", "17592186044416", "99999999999999999999"}) {
    setenv("RAVLEK_MEMORY_CAP", value, 1);
    try {
      UData data(file, readerSettingsFromEnvironment());
      ADD_FAILURE() << value;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.getStatus(), 2);
      EXPECT_EQ(std::string(failure.what()),
                "unknown value '" + std::string(value) +
                    "', expected a whole number of MiB from 0 to 17592186044415: environment "
                    "variable RAVLEK_MEMORY_CAP");
    }
  }
  unsetenv("RAVLEK_MEMORY_CAP");
}

// The default follows the machine: a quarter of the memory available now, read in bytes
// (a unit slip would make it 1024 times too small or too large).
TEST(RecordRun, TheDefaultMemoryCapIsAQuarterOfTheAvailableMemory) {
  unsetenv("RAVLEK_MEMORY_CAP");
  const uint64_t available = availableMemory();
  ASSERT_GT(available, uint64_t{64} << 20);
  ASSERT_LT(available, uint64_t{1} << 50);
  const double cap = static_cast<double>(readerSettingsFromEnvironment().recordMemory);
  EXPECT_NEAR(cap, static_cast<double>(available) / 4, static_cast<double>(available) / 20);
  setenv("RAVLEK_MEMORY_CAP", "16", 1);
  EXPECT_EQ(readerSettingsFromEnvironment().recordMemory, uint64_t{16} << 20);
  unsetenv("RAVLEK_MEMORY_CAP");
}

}  // namespace
