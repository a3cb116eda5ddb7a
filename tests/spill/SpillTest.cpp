#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ExpectFailure.h"
#include "GeneratedDataset.h"
#include "ReaderEnvironment.h"
#include "ScratchDir.h"
#include "SpillFile.h"
#include "SpillView.h"
#include "UData.h"

namespace {

UData::Settings spillOff() {
  UData::Settings settings;
  settings.recordMemory = 0;  // the spill file alone
  settings.spill.enabled = false;
  return settings;
}

UData::Settings spillWith(size_t bufferSize, uint64_t sizeLimit = ~uint64_t{0}) {
  UData::Settings settings;
  settings.recordMemory = 0;  // the spill file alone
  settings.spill.bufferSize = bufferSize;
  settings.spill.sizeLimit = sizeLimit;
  return settings;
}

template <typename T>
void appendBits(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Every field of the object as raw bits, so that -0 against 0 or a lost subnormal shows.
std::string bitsOf(const UObject& object) {
  std::string out;
  appendBits(out, object.getId());
  appendBits(out, object.getSampleCount());
  appendBits(out, object.getDimension());
  appendBits(out, object.getProbability());
  for (uint32_t s = 0; s < object.getSampleCount(); ++s) {
    const UTuple& sample = object.sample(s);
    appendBits(out, sample.getId());
    appendBits(out, sample.getDimension());
    out.append(reinterpret_cast<const char*>(sample.coordinateData()),
               sample.getDimension() * sizeof(float));
    appendBits(out, sample.getProbability());
  }
  return out;
}

// The same bits for a record view, sample by sample as a holder gives them.
std::string bitsOf(const ObjectRecord& object) {
  std::string out;
  appendBits(out, object.id);
  appendBits(out, object.sampleCount);
  appendBits(out, object.dimension);
  appendBits(out, object.probability);
  for (uint32_t s = 0; s < object.sampleCount; ++s) {
    appendBits(out, object.sampleId(s));
    appendBits(out, object.dimension);
    out.append(reinterpret_cast<const char*>(object.sample(s)), object.dimension * sizeof(float));
    appendBits(out, object.sampleProbability(s));
  }
  return out;
}

constexpr size_t wholePass = ~size_t{0};

// A pass of the usual shape that stops after `limit` objects, as seeding does.
std::vector<std::string> readPass(UData& data, size_t limit = wholePass) {
  std::vector<std::string> objects;
  UObject object(0, 0, 0, 1.0);
  data.rewind();
  while (data.hasNext() && objects.size() < limit) {
    object = data.readNext(object);
    objects.push_back(bitsOf(object));
  }
  return objects;
}

std::vector<std::string> prefix(const std::vector<std::string>& objects, size_t count) {
  return {objects.begin(),
          objects.begin() + static_cast<ptrdiff_t>(std::min(count, objects.size()))};
}

// The failure a full pass ends with, or none.
std::optional<Failure> failureOfPass(UData& data) {
  try {
    readPass(data);
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

TEST(Spill, PassesHandOutTheParsedObjectsBitForBit) {
  DatasetShape mixed;
  mixed.emptyObjects = true;
  DatasetShape single;
  single.dimension = 1;
  single.maxSamples = 1;
  single.seed = 2;
  DatasetShape wide;
  wide.objects = 1500;
  wide.dimension = 7;
  wide.maxSamples = 12;
  wide.seed = 3;
  ScratchDir dir;
  for (const DatasetShape& shape : {mixed, single, wide}) {
    const std::string file = dir.write("set", generatedDataset(shape));
    UData text(file, spillOff());
    const std::vector<std::string> expected = readPass(text);
    ASSERT_EQ(expected.size(), shape.objects);
    EXPECT_EQ(text.getSpilledCount(), 0u);
    // Small buffers split records at every position, and 29 bytes is less than one
    // sample record of the wide shape.
    for (size_t bufferSize : {size_t{29}, size_t{64}, size_t{1000}, size_t{1} << 20}) {
      UData data(file, spillWith(bufferSize));
      for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(readPass(data), expected)
            << "dimension " << shape.dimension << ", buffer " << bufferSize << ", pass " << pass;
      }
      EXPECT_EQ(data.getSpilledCount(), shape.objects);
    }
  }
}

// The record view is the holder's objects, from the text, from the spill file, and from
// the records in memory, in the compact form and with ids and probabilities per sample.
TEST(Spill, RecordViewsHandOutTheParsedObjectsBitForBit) {
  DatasetShape compact;
  compact.plain = true;
  DatasetShape varied;
  varied.emptyObjects = true;
  varied.maxSamples = 9;
  varied.seed = 4;
  UData::Settings inMemory;
  inMemory.recordMemory = uint64_t{1} << 30;
  ScratchDir dir;
  for (const DatasetShape& shape : {compact, varied}) {
    const std::string file = dir.write("set", generatedDataset(shape));
    UData text(file, spillOff());
    const std::vector<std::string> expected = readPass(text);
    for (const UData::Settings& settings : {spillOff(), spillWith(64), inMemory}) {
      UData data(file, settings);
      for (int pass = 0; pass < 3; ++pass) {
        std::vector<std::string> views;
        data.rewind();
        while (data.hasNext()) views.push_back(bitsOf(data.readNextRecord()));
        EXPECT_EQ(views, expected) << "pass " << pass;
      }
      EXPECT_EQ(data.records() != nullptr, settings.recordMemory > 0);
    }
  }
}

TEST(Spill, RewindsAfterPartialPassesFollowedByFullPasses) {
  DatasetShape shape;
  shape.objects = 300;
  shape.emptyObjects = true;
  ScratchDir dir;
  const std::string file = dir.write("set", generatedDataset(shape));
  UData text(file, spillOff());
  const std::vector<std::string> expected = readPass(text);
  for (size_t bufferSize : {size_t{64}, size_t{1} << 20}) {
    UData data(file, spillWith(bufferSize));
    size_t reached = 0;
    for (size_t length : {size_t{2}, size_t{0}, size_t{5}, size_t{1}, size_t{5}, wholePass,
                          size_t{7}, wholePass, size_t{150}}) {
      EXPECT_EQ(readPass(data, length), prefix(expected, length)) << "pass of " << length;
      reached = std::max(reached, std::min<size_t>(length, shape.objects));
      EXPECT_EQ(data.getSpilledCount(), reached);
    }
  }
  // Each partial pass reaches further than the one before: every pass reads a spilled
  // prefix and then parses on.
  UData data(file, spillWith(64));
  for (size_t length = 0; length <= shape.objects; length += 37) {
    EXPECT_EQ(readPass(data, length), prefix(expected, length)) << "pass of " << length;
  }
  EXPECT_EQ(readPass(data), expected);
}

TEST(Spill, WithoutRoomTheReaderParsesTheTextEveryPass) {
  DatasetShape shape;
  shape.objects = 30000;  // over 3 MB of spill file, over 4 MB of text
  ScratchDir dir;
  const std::string file = dir.write("set", generatedDataset(shape));
  UData text(file, spillOff());
  const std::vector<std::string> expected = readPass(text);
  struct Case {
    const char* what;
    UData::Settings settings;
  };
  UData::Settings noDirectory;
  noDirectory.recordMemory = 0;  // the spill file alone
  noDirectory.spill.directory = dir.path("absent");
  const Case cases[] = {
      {"cannot create", noDirectory},
      {"no room at all", spillWith(size_t{1} << 20, 0)},
      // Room for part of the first partial pass: dropped when the rewind writes it out.
      {"dropped on rewind", spillWith(size_t{1} << 20, 100)},
      // Room for one buffer: dropped in the middle of the first full pass.
      {"dropped while parsing", spillWith(size_t{1} << 20, size_t{1} << 20)},
  };
  for (const Case& c : cases) {
    UData data(file, c.settings);
    EXPECT_EQ(readPass(data, 3), prefix(expected, 3)) << c.what;
    EXPECT_EQ(readPass(data), expected) << c.what;
    EXPECT_EQ(data.getSpilledCount(), 0u) << c.what;
    EXPECT_EQ(readPass(data, 10), prefix(expected, 10)) << c.what;
    EXPECT_EQ(readPass(data), expected) << c.what;
  }
}

TEST(Spill, TheFileTakesNoNameInItsDirectory) {
  ScratchDir dir;
  const std::string file = dir.write("set", generatedDataset(DatasetShape{}));
  const std::string spillDirectory = dir.path("spill");
  std::filesystem::create_directory(spillDirectory);
  UData::Settings settings;
  settings.recordMemory = 0;  // the spill file alone
  settings.spill.directory = spillDirectory;
  UData data(file, settings);
  readPass(data);
  readPass(data);
  EXPECT_EQ(data.getSpilledCount(), DatasetShape{}.objects);
  EXPECT_TRUE(std::filesystem::is_empty(spillDirectory));
}

// Objects 0 to 5 are good, with sample ids 2i and 2i + 1; what follows is not.
std::string datasetWithBadObject6(const char* rest) {
  std::string text = "8 2\n";
  for (int i = 0; i < 6; ++i) {
    text += std::to_string(i) + " 2 1\n" + std::to_string(2 * i) + " " + std::to_string(i) +
            " 0.5 0.5\n" + std::to_string(2 * i + 1) + " -" + std::to_string(i) + " 1 0.5\n";
  }
  return text + rest;
}

TEST(Spill, BadContentPastTheSpilledObjectsStopsWithTheSameMessage) {
  const char* const badObjects[] = {
      "6 1 1\n12 x 1 1\n7 1 1\n20 1 1 1\n",
      // The sample id before it is the last one the spill file holds.
      "6 1 1\n11 1 1 1\n7 1 1\n20 1 1 1\n",
      "6 1 nan\n12 1 1 1\n7 1 1\n20 1 1 1\n",
      "6 1 1\n12 1 1e39 1\n7 1 1\n20 1 1 1\n",
      "6 99999 1\n12 1 1 1\n7 1 1\n20 1 1 1\n",
      "6 1 1\n12 1",
      "",
  };
  ScratchDir dir;
  for (const char* bad : badObjects) {
    const std::string file = dir.write("set", datasetWithBadObject6(bad));
    UData text(file, spillOff());
    const std::optional<Failure> expected = failureOfPass(text);
    ASSERT_TRUE(expected.has_value()) << bad;
    ASSERT_NE(std::string(expected->what()).find("object 6"), std::string::npos)
        << expected->what();
    UData data(file, spillWith(64));
    // Seeding-like passes spill exactly the good objects first.
    readPass(data, 2);
    readPass(data, 6);
    EXPECT_EQ(data.getSpilledCount(), 6u);
    for (int pass = 0; pass < 2; ++pass) {
      const std::optional<Failure> got = failureOfPass(data);
      ASSERT_TRUE(got.has_value()) << bad;
      EXPECT_STREQ(got->what(), expected->what());
      EXPECT_EQ(got->getStatus(), expected->getStatus());
      // The object that failed did not reach the spill file, not even in part.
      EXPECT_EQ(data.getSpilledCount(), 6u);
    }
  }
}

TEST(Spill, AnEmptyHolderFailsOnASpilledObjectAsOnText) {
  ScratchDir dir;
  const std::string file = dir.write("set", "2 1\n0 0 1\n1 1 1 1 1 1\n");
  for (const UData::Settings& settings : {spillOff(), spillWith(64)}) {
    UData data(file, settings);
    // A holder that has samples takes the object without samples.
    UObject holder(1, 1, 0, 1.0);
    data.rewind();
    while (data.hasNext()) holder = data.readNext(holder);
    expectFailure([&] { readPass(data); }, 1,
                  "object without samples read into an empty holder: set: object 0, line 2",
                  dir.root().string() + "/");
  }
}

// Objects whose sample ids and probabilities the spill file may store once, or not: runs
// of ids with and without gaps up to the largest id, and probabilities 0 against -0.
const char* const recordLayoutDataset =
    "9 2\n"
    "0 3 0.5\n10 1 2 0.25\n11 -0 1e-41 0.25\n12 5 6 0.25\n"  // consecutive, shared
    "1 3 1\n13 1 1 0.1\n14 1 1 0.2\n15 1 1 0.7\n"            // consecutive, differing
    "2 3 1\n17 1 1 0.5\n18 1 1 0.5\n20 1 1 0.5\n"            // gap at the end, shared
    "3 2 1\n21 1 1 0\n22 1 1 -0\n"                           // 0 and -0 are not shared
    "4 2 -0\n23 1 1 -0\n24 1 1 -0\n"                         // -0 shared
    "5 0 1\n"
    "6 1 0.3\n30 3.5 -2 1\n"
    "7 3 1\n4294967290 1 1 0.2\n4294967292 1 1 0.2\n4294967293 1 1 0.6\n"
    "8 2 1\n4294967294 1 1 0.5\n4294967295 1 1 0.5\n";  // consecutive up to the largest id

// Every object's bits and the place that messages about it name.
std::vector<std::string> readPassWithPlaces(UData& data) {
  std::vector<std::string> objects;
  UObject object(0, 0, 0, 1.0);
  data.rewind();
  while (data.hasNext()) {
    object = data.readNext(object);
    objects.push_back(bitsOf(object) + data.describeLastObject());
  }
  return objects;
}

TEST(Spill, CompactRecordsGiveBackTheParsedObjectsThroughTinyBuffers) {
  ScratchDir dir;
  const std::string file = dir.write("set", recordLayoutDataset);
  UData text(file, spillOff());
  const std::vector<std::string> expected = readPassWithPlaces(text);
  ASSERT_EQ(expected.size(), 9u);
  // Buffers of one byte, and of less than, just as and just over one object header.
  for (size_t bufferSize :
       {size_t{1}, size_t{7}, size_t{39}, size_t{40}, size_t{41}, size_t{64}, size_t{1} << 20}) {
    UData data(file, spillWith(bufferSize));
    for (int pass = 0; pass < 3; ++pass) {
      EXPECT_EQ(readPassWithPlaces(data), expected) << "buffer " << bufferSize << ", pass " << pass;
    }
    EXPECT_EQ(data.getSpilledCount(), 9u);
  }
  // Held in memory, where the first object that breaks a compact form turns it into
  // per-sample arrays; and a limit that lets the records go part way through.
  for (uint64_t recordMemory : {uint64_t{1} << 20, uint64_t{300}}) {
    UData::Settings settings = spillOff();
    settings.recordMemory = recordMemory;
    UData data(file, settings);
    for (int pass = 0; pass < 3; ++pass) {
      EXPECT_EQ(readPassWithPlaces(data), expected)
          << "records " << recordMemory << ", pass " << pass;
    }
    EXPECT_EQ(data.records() != nullptr, recordMemory > 300) << recordMemory;
  }
}

double doubleWithBits(uint64_t bits) {
  return std::bit_cast<double>(bits);
}

float floatWithBits(uint32_t bits) {
  return std::bit_cast<float>(bits);
}

// Values no text gives: NaNs of several payloads, and sample ids that wrap past the
// largest id, which must not pass for consecutive ones.
TEST(Spill, CompactRecordsKeepEveryBitAndStoreOnlyWhatTheHeaderCannotGive) {
  constexpr uint32_t dimension = 3;
  const double nanA = doubleWithBits(0x7ff8000000000001);
  const double nanB = doubleWithBits(0xfff0000000000002);
  struct Case {
    const char* what;
    std::vector<uint32_t> ids;
    std::vector<double> probabilities;
    uint64_t recordBytes;  // 40 for the header, 12 for the coordinates
  };
  const Case cases[] = {
      {"ids wrapping to 0", {4294967295, 0, 1}, {0.5, 0.5, 0.5}, 40 + 3 * (4 + 12)},
      {"NaNs of two payloads", {5, 6, 7}, {nanA, nanB, nanA}, 40 + 3 * (12 + 8)},
      {"one NaN shared", {8, 9}, {nanB, nanB}, 40 + 2 * 12},
      {"0 and -0", {10, 11}, {0.0, -0.0}, 40 + 2 * (12 + 8)},
      {"-0 shared, a gap", {12, 14}, {-0.0, -0.0}, 40 + 2 * (4 + 12)},
      {"up to the largest id", {4294967294, 4294967295}, {0.25, 0.25}, 40 + 2 * 12},
      {"no samples", {}, {}, 40},
  };
  std::vector<UObject> objects;
  for (const Case& c : cases) {
    const auto count = static_cast<uint32_t>(c.ids.size());
    UObject& object = objects.emplace_back(dimension, count, 100 + objects.size(), nanB);
    for (uint32_t s = 0; s < count; ++s) {
      UTuple& sample = object.sample(s);
      sample.setId(c.ids[s]);
      sample.setProbability(c.probabilities[s]);
      sample.setCoordinate(0, floatWithBits(0x7fc00000 + s + 1));
      sample.setCoordinate(1, -0.0f);
      sample.setCoordinate(2, floatWithBits(1 + s));  // subnormal
    }
  }
  for (size_t bufferSize : {size_t{1}, size_t{13}, size_t{40}, size_t{41}, size_t{1} << 20}) {
    SpillFile spill(spillWith(bufferSize).spill);
    uint64_t expectedBytes = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
      spill.append(objects[i], 1000 * i + 7);
      expectedBytes += cases[i].recordBytes;
      EXPECT_EQ(spill.getByteSize(), expectedBytes) << cases[i].what;
    }
    spill.restart();
    for (size_t i = 0; i < objects.size(); ++i) {
      SpillFile::ObjectHeader header;
      spill.readHeader(header);
      EXPECT_EQ(header.textOffset, 1000 * i + 7) << cases[i].what;
      UObject holder(dimension, header.sampleCount, header.id, header.probability);
      spill.readSamples(header, holder);
      EXPECT_EQ(bitsOf(holder), bitsOf(objects[i])) << cases[i].what << ", buffer " << bufferSize;
    }
  }
  SpillFile spill(spillWith(64).spill);
  // Samples without coordinates, whose ids and probability the header gives: records of
  // no bytes at all.
  UObject flat(0, 2, 1, 1.0);
  flat.sample(0).setId(3);
  flat.sample(1).setId(4);
  spill.append(flat, 0);
  spill.append(objects[0], 0);
  spill.restart();
  SpillFile::ObjectHeader header;
  spill.readHeader(header);
  UObject flatHolder(0, header.sampleCount, header.id, header.probability);
  spill.readSamples(header, flatHolder);
  EXPECT_EQ(bitsOf(flatHolder), bitsOf(flat));
  // A holder too small for the record is refused, not written past.
  spill.readHeader(header);
  UObject holder(dimension, header.sampleCount - 1);
  expectFailure([&] { spill.readSamples(header, holder); }, -1, "sample index out of range");
}

// Sets or clears one environment variable for the life of the object.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const char* value) : name(name) {
    if (const char* old = std::getenv(name)) previous = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvironmentVariable() {
    if (previous) {
      ::setenv(name, previous->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

 private:
  const char* name;
  std::optional<std::string> previous;
};

// The passes see the spill file in place once it holds every object in the compact form:
// the same objects, cut into the blocks that staging cuts. Anything else is not seen so.
TEST(Spill, TheFileSeenInPlaceGivesThePassesObjectsInTheBlocksStagingCuts) {
  DatasetShape compact;
  compact.objects = 300;
  compact.maxSamples = 3;
  compact.plain = true;
  DatasetShape varied;
  varied.seed = 6;
  ScratchDir dir;
  // The second object has no samples: it needs no sample records to be seen.
  const std::string withEmpty = dir.write("empty", "3 1\n0 1 1 0 1 1\n1 0 1\n2 1 1 1 2 1\n");
  const std::string compactFile = dir.write("compact", generatedDataset(compact));
  for (const std::string& file : {compactFile, withEmpty}) {
    UData text(file, spillOff());
    const std::vector<std::string> expected = readPass(text);
    UData data(file, spillWith(64));
    readPass(data, 2);
    EXPECT_EQ(data.viewSpill(7, 20), nullptr) << "a file that holds only the first objects";
    readPass(data);
    // 7 objects, or up to the one that brings the samples to 20 (here 7 objects of 3).
    for (const auto& [maxObjects, maxSamples] : {std::pair{7u, uint64_t{20}}, {100u, 20}}) {
      std::vector<uint32_t> staged;
      data.rewind();
      while (data.hasNext()) staged.push_back(data.stageNextObjects(maxObjects, maxSamples));
      const SpillView* view = data.viewSpill(maxObjects, maxSamples);
      ASSERT_NE(view, nullptr) << file;
      std::vector<std::string> seen;
      std::vector<uint32_t> blocks;
      uint64_t samples = 0;
      for (uint32_t b = 0; b < view->getBlockCount(); ++b) {
        const SpillView::Block& block = view->block(b);
        EXPECT_EQ(block.firstRow, seen.size());
        EXPECT_EQ(block.firstSample, samples);
        SpillView::Cursor cursor = view->recordsOf(b);
        for (uint32_t i = 0; i < block.objects; ++i) {
          const ObjectRecord record = cursor.next();
          samples += record.sampleCount;
          seen.push_back(bitsOf(record));
        }
        blocks.push_back(block.objects);
      }
      EXPECT_EQ(seen, expected) << file;
      EXPECT_EQ(blocks, staged) << file << ", " << maxObjects << " objects a block";
      EXPECT_EQ(view->getSampleCount(), samples);
    }
    // The passes still read the file as before.
    EXPECT_EQ(readPass(data), expected);
  }
  UData::Settings inMemory;
  inMemory.recordMemory = uint64_t{1} << 30;
  const std::string variedFile = dir.write("varied", generatedDataset(varied));
  for (const auto& [file, settings] :
       {std::pair{variedFile, spillWith(64)}, {compactFile, spillOff()}, {compactFile, inMemory}}) {
    UData data(file, settings);
    readPass(data);
    EXPECT_EQ(data.viewSpill(7, 20), nullptr) << file;
  }
}

// A view never reaches past the bytes it is given, whatever their records say.
TEST(Spill, AViewTakesOnlyRecordsThatFillTheFileExactly) {
  SpillFile spill(SpillFile::Settings{});
  ASSERT_TRUE(spill.isOpen());
  for (uint32_t i = 0; i < 4; ++i) {
    UObject object(2, 3, i, 1.0);
    for (uint32_t s = 0; s < 3; ++s) {
      object.sample(s).setId(3 * i + s);
      object.sample(s).setProbability(0.25);
      object.sample(s).coordinateData()[0] = static_cast<float>(i);
      object.sample(s).coordinateData()[1] = static_cast<float>(s);
    }
    spill.append(object, 0);
  }
  const char* file = spill.mapWhole();
  ASSERT_NE(file, nullptr);
  const uint64_t size = spill.getByteSize();
  EXPECT_EQ(size, 4 * (40 + 3 * 8u));
  const std::optional<SpillView> whole = SpillView::of(file, size, 4, 2, 3, 100);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->getBlockCount(), 2u);
  EXPECT_EQ(whole->block(1).offset, 3 * (40 + 3 * 8u));
  EXPECT_FALSE(SpillView::of(file, size, 5, 2, 3, 100).has_value()) << "one object too many";
  EXPECT_FALSE(SpillView::of(file, size, 3, 2, 3, 100).has_value()) << "bytes left over";
  EXPECT_FALSE(SpillView::of(file, size - 1, 4, 2, 3, 100).has_value()) << "cut short";
  EXPECT_FALSE(SpillView::of(file, size, 4, 3, 3, 100).has_value()) << "another dimension";
  // A header that claims more samples than the file holds.
  std::vector<char> bytes(file, file + size);
  SpillFile::ObjectHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  header.sampleCount = ~0u;
  std::memcpy(bytes.data(), &header, sizeof header);
  EXPECT_FALSE(SpillView::of(bytes.data(), size, 4, 2, 3, 100).has_value());
}

TEST(Spill, TheEnvironmentSwitchesItOff) {
  ScratchDir dir;
  const std::string file = dir.write("set", generatedDataset(DatasetShape{}));
  UData reference(file, spillOff());
  const std::vector<std::string> expected = readPass(reference);
  struct Case {
    const char* value;
    uint32_t spilled;
  };
  // Records kept in memory would let the spill file go.
  EnvironmentVariable noRecords("RAVLEK_MEMORY_CAP", "0");
  for (const Case& c : {Case{nullptr, 200}, Case{"", 200}, Case{"on", 200}, Case{"off", 0}}) {
    EnvironmentVariable variable("RAVLEK_SPILL", c.value);
    UData data(file, readerSettingsFromEnvironment());
    EXPECT_EQ(readPass(data), expected);
    EXPECT_EQ(readPass(data), expected);
    EXPECT_EQ(data.getSpilledCount(), c.spilled) << (c.value ? c.value : "unset");
  }
  for (const char* value : {"Off", "no", "0"}) {
    EnvironmentVariable variable("RAVLEK_SPILL", value);
    expectFailure([&] { UData data(file, readerSettingsFromEnvironment()); }, 2,
                  "unknown value '" + std::string(value) +
                      "', expected on or off: environment variable RAVLEK_SPILL");
  }
}

}  // namespace
