// The records parsed on several threads must be those of the serial reader, bit for bit
// and in the same form; anything the serial reader would fail on, or that is merely
// unusual, must leave the text to it, so that it fails as it always does.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ExpectFailure.h"
#include "Failure.h"
#include "GeneratedDataset.h"
#include "RecordStore.h"
#include "ScratchDir.h"
#include "UData.h"

namespace {

UData::Settings settingsWith(uint64_t recordMemory, bool spill = false) {
  UData::Settings settings;
  settings.spill.enabled = spill;
  settings.recordMemory = recordMemory;
  return settings;
}

const UData::Settings roomy = settingsWith(uint64_t{1} << 30);

// Every field an object's view gives, the floating-point ones as bits, and the form.
std::string describe(const RecordStore& store, uint32_t index) {
  const ObjectRecord record = store.object(index);
  std::ostringstream text;
  text << record.id << ' ' << record.sampleCount << ' ' << record.dimension << ' '
       << std::bit_cast<uint64_t>(record.probability) << " at " << store.textOffsetOf(index)
       << " from " << store.firstSampleOf(index) << (record.sampleIds ? " ids" : " first id")
       << (record.sampleProbabilities ? " probabilities" : " shared") << ':';
  for (uint32_t s = 0; s < record.sampleCount; ++s) {
    text << ' ' << record.sampleId(s);
    for (uint32_t l = 0; l < record.dimension; ++l) {
      text << ' ' << std::bit_cast<uint32_t>(record.sample(s)[l]);
    }
    text << ' ' << std::bit_cast<uint64_t>(record.sampleProbability(s));
  }
  return text.str();
}

void expectSameRecords(const RecordStore& loaded, const RecordStore& serial) {
  ASSERT_EQ(loaded.getObjectCount(), serial.getObjectCount());
  ASSERT_EQ(loaded.getSampleCount(), serial.getSampleCount());
  ASSERT_EQ(loaded.getDimension(), serial.getDimension());
  for (uint32_t i = 0; i < serial.getObjectCount(); ++i) {
    ASSERT_EQ(describe(loaded, i), describe(serial, i)) << "object " << i;
  }
}

// The text form of every object of a pass, from wherever the reader takes them.
std::string readPass(UData& data) {
  std::ostringstream text;
  UObject object(0, 0, 0, 1.0);
  data.rewind();
  while (data.hasNext()) text << data.readNext(object);
  return text.str();
}

// A dataset in the plain form whose objects from `idsBreakAt` on skip a sample id and
// from `probabilitiesBreakAt` on give their last sample another probability; before that
// every other sample writes the shared probability in another notation of the same value.
std::string formsBreakingAt(uint32_t objects, uint32_t idsBreakAt, uint32_t probabilitiesBreakAt) {
  std::string text = std::to_string(objects) + " 2\n";
  uint32_t sampleId = 0;
  for (uint32_t i = 0; i < objects; ++i) {
    text += std::to_string(i) + " 3 1\n";
    for (uint32_t s = 0; s < 3; ++s) {
      sampleId += (i >= idsBreakAt && s == 1) ? 2 : 1;
      const char* probability = (i + s) % 2 == 0 ? "0.25" : "2.5e-1";
      if (i >= probabilitiesBreakAt && s == 2) probability = "0.5";
      text += std::to_string(sampleId) + " " + std::to_string(i % 7) + ".5 -" + std::to_string(s) +
              ".125 " + probability + "\n";
    }
  }
  return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string generated(uint32_t objects, uint32_t dimension, bool plain, uint32_t maxSamples = 6) {
  DatasetShape shape;
  shape.objects = objects;
  shape.dimension = dimension;
  shape.maxSamples = maxSamples;
  shape.plain = plain;
  return generatedDataset(shape);
}

// One object of 3000 samples between small ones: it spans the ranges of several threads.
std::string withALargeObject() {
  std::string text = "5 1\n";
  uint32_t sampleId = 0;
  for (uint32_t i = 0; i < 5; ++i) {
    const uint32_t samples = i == 2 ? 3000 : 2;
    text += std::to_string(i) + " " + std::to_string(samples) + " 1\n";
    for (uint32_t s = 0; s < samples; ++s) {
      text += std::to_string(sampleId++) + " " + std::to_string(s % 13) + " 0.5\n";
    }
  }
  return text;
}

struct Dataset {
  std::string name;
  std::string text;
};

std::vector<Dataset> soundDatasets() {
  const std::string varied = generated(300, 3, false);
  return {
      {"varied", varied},
      {"plain", generated(2000, 4, true, 10)},
      {"ids break part-way", formsBreakingAt(400, 250, 400)},
      {"probabilities break part-way", formsBreakingAt(400, 400, 150)},
      {"both break late", formsBreakingAt(400, 399, 380)},
      {"dimension 1, varied", generated(500, 1, false)},
      {"dimension 1, plain", generated(500, 1, true)},
      {"on one line", replaced(varied, "\n", " ")},
      {"odd whitespace",
       replaced(replaced(replaced(varied, "\n", "\r\n"), " ", "\t "), "\r\n1", "\r\n\n\f\v1")},
      {"no newline at the end",
       "3 2\n0 2 1\n1 0.5 0.5 0.5\n2 1.5 1.5 0.5\n1 1 0.75\n3 2 2 1\n"
       "2 1 0.5\n4 -1 3 1"},
      {"a large object", withALargeObject()},
  };
}

TEST(ParallelRecordLoad, GivesTheRecordsAndTheReaderOfTheSerialLoad) {
  ScratchDir dir;
  for (const Dataset& dataset : soundDatasets()) {
    const std::string file = dir.write("set", dataset.text);
    UData serial(file, roomy);
    serial.loadRecords(1);
    ASSERT_NE(serial.records(), nullptr) << dataset.name;
    const std::string where = serial.describeLastObject();
    const std::string objects = readPass(serial);
    for (const uint32_t threads : {1u, 2u, 3u, 7u}) {
      SCOPED_TRACE(dataset.name + ", " + std::to_string(threads) + " threads");
      UData parallel(file, settingsWith(uint64_t{1} << 30, true));
      EXPECT_EQ(parallel.tryLoadRecords(threads), threads > 1);
      parallel.loadRecords(threads);
      ASSERT_NE(parallel.records(), nullptr);
      expectSameRecords(*parallel.records(), *serial.records());
      EXPECT_FALSE(parallel.hasNext());
      EXPECT_EQ(parallel.getSpilledCount(), 0u);
      EXPECT_EQ(parallel.describeLastObject(), where);
      EXPECT_EQ(readPass(parallel), objects);
    }
  }
}

// What a reader ends with: its records, or the failure.
std::string outcomeOf(const std::string& file, const std::function<void(UData&)>& load) {
  try {
    UData data(file, roomy);
    load(data);
    std::string text = readPass(data);
    if (data.records() != nullptr) text += "held";
    return text;
  } catch (const Failure& failure) {
    return "failure " + std::to_string(failure.getStatus()) + ": " + failure.what();
  }
}

// A dataset of 300 objects of 2 samples in dimension 2 whose object `at` is what `fault`
// gives for its index and first sample id; `cut` ends the file there.
std::string withFault(uint32_t at, const std::function<std::string(uint32_t, uint32_t)>& fault,
                      bool cut) {
  std::string text = "300 2\n";
  for (uint32_t i = 0; i < 300; ++i) {
    const uint32_t sampleId = 10 + 2 * i;
    if (i == at) {
      text += fault(i, sampleId);
      if (cut) break;
      continue;
    }
    text += std::to_string(i) + " 2 1\n" + std::to_string(sampleId) + " 1.5 " + std::to_string(i) +
            " 0.5\n" + std::to_string(sampleId + 1) + " -2 0.25 0.5\n";
  }
  return text;
}

TEST(ParallelRecordLoad, AnythingAmissLeavesTheTextToTheSerialReader) {
  using Fault = std::function<std::string(uint32_t, uint32_t)>;
  // An object of two samples whose first has the coordinate `x` and the probability `p`.
  const auto object = [](const std::string& id, uint32_t sampleId, const std::string& x,
                         const std::string& p) {
    return id + " 2 1\n" + std::to_string(sampleId) + " " + x + " 0 " + p + "\n" +
           std::to_string(sampleId + 1) + " 1 1 0.5\n";
  };
  const auto with = [&](const std::string& x, const std::string& p) -> Fault {
    return [=](uint32_t i, uint32_t id) { return object(std::to_string(i), id, x, p); };
  };
  struct Case {
    const char* name;
    Fault fault;
    bool cut = false;
    const char* after = "";
  };
  const Case cases[] = {
      {"file ends in an object",
       [](uint32_t i, uint32_t id) {
         return std::to_string(i) + " 2 1\n" + std::to_string(id) + " 1";
       },
       true},
      {"file ends after an object", with("1", "0.5"), true},
      {"samples missing",
       [](uint32_t i, uint32_t id) {
         return std::to_string(i) + " 2 1\n" + std::to_string(id) + " 1 1 0.5\n";
       }},
      {"malformed number", with("1.2.3", "0.5")},
      {"coordinate out of range", with("1e39", "0.5")},
      {"probability not finite", with("1", "inf")},
      {"sample id that does not increase",
       [&](uint32_t i, uint32_t id) { return object(std::to_string(i), id - 1, "1", "0.5"); }},
      {"object without samples", [](uint32_t i, uint32_t) { return std::to_string(i) + " 0 1\n"; }},
      {"count the file cannot hold",
       [](uint32_t i, uint32_t) { return std::to_string(i) + " 4000000000 1\n"; }},
      {"object id out of range",
       [&](uint32_t, uint32_t id) { return object("4294967296", id, "1", "0.5"); }},
      {"an object past the last", with("1", "0.5"), false, "300 1 1 9999 1 1 1\n"},
      {"a word past the last object", with("1", "0.5"), false, "end\n"},
  };
  std::vector<Dataset> faulty;
  for (const Case& c : cases) {
    for (const uint32_t at : {0u, 1u, 150u, 299u}) {
      faulty.push_back({c.name, withFault(at, c.fault, c.cut) + c.after});
    }
  }
  // With 7 threads each object starts a range of its own: the faults lie where ranges join.
  const char* const tiny = "3 1\n0 1 1 5 1 1\n1 1 1 6 1 1\n";
  faulty.push_back({"tiny, sample id repeated", std::string(tiny) + "2 1 1 6 1 1\n"});
  faulty.push_back({"tiny, sample id lower", std::string(tiny) + "2 1 1 4 1 1\n"});
  faulty.push_back({"tiny, early end", std::string(tiny) + "2 1 1 7 1\n"});
  faulty.push_back({"tiny, an item past the last object", std::string(tiny) + "2 1 1 7 1 1 8\n"});
  ScratchDir dir;
  for (const Dataset& dataset : faulty) {
    const std::string file = dir.write("set", dataset.text);
    const std::string serial = outcomeOf(file, [](UData& data) { data.loadRecords(1); });
    for (const uint32_t threads : {2u, 3u, 7u}) {
      SCOPED_TRACE(dataset.name + ", " + std::to_string(threads) + " threads");
      EXPECT_EQ(outcomeOf(file, [&](UData& data) { data.loadRecords(threads); }), serial);
    }
  }
}

TEST(ParallelRecordLoad, RecordsOverTheLimitAreNotHeld) {
  ScratchDir dir;
  // Ranges of more than 1024 objects each, so that the scans look at the limit on the way.
  const std::string file = dir.write("set", generated(12000, 3, false));
  UData exact(file, roomy);
  ASSERT_TRUE(exact.tryLoadRecords(2));
  const uint64_t bytes = exact.records()->getByteSize();
  UData fits(file, settingsWith(bytes));
  EXPECT_TRUE(fits.tryLoadRecords(2));
  for (const uint64_t limit : {bytes - 1, bytes / 2}) {
    UData over(file, settingsWith(limit));
    EXPECT_FALSE(over.tryLoadRecords(2));
    over.loadRecords(2);
    EXPECT_EQ(over.records(), nullptr);
    EXPECT_EQ(readPass(over), readPass(exact));
  }
  UData none(file, settingsWith(0));
  EXPECT_FALSE(none.tryLoadRecords(2));
}

TEST(ParallelRecordLoad, ComesOnlyBeforeTheFirstObjectIsParsed) {
  ScratchDir dir;
  const std::string file = dir.write("set", generated(300, 2, true));
  UData data(file, roomy);
  UObject holder(0, 0, 0, 1.0);
  data.rewind();
  data.readNext(holder);
  EXPECT_FALSE(data.tryLoadRecords(3));
  data.loadRecords(3);
  ASSERT_NE(data.records(), nullptr);
  UData parallel(file, roomy);
  ASSERT_TRUE(parallel.tryLoadRecords(3));
  expectSameRecords(*parallel.records(), *data.records());
}

// Before the load the change leaves the text to the serial reader, which rejects it; after
// it the next look at the file does, as after a serial load.
TEST(ParallelRecordLoad, AChangedFileFailsAsWithoutIt) {
  ScratchDir dir;
  const std::string text = generated(300, 2, true);
  const std::string file = dir.write("set", text);
  const std::string changed = "dataset file changed while the run was reading it";
  UData before(file, roomy);
  dir.write("set", text + "\n");
  EXPECT_FALSE(before.tryLoadRecords(3));
  expectFailure([&] { before.loadRecords(3); }, Failure::badInput, changed);
  dir.write("set", text);
  UData after(file, roomy);
  ASSERT_TRUE(after.tryLoadRecords(3));
  dir.write("set", text + "\n");
  expectFailure([&] { after.rewind(); }, Failure::badInput, changed);
}

}  // namespace
