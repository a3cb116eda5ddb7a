#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ExpectFailure.h"
#include "GeneratedDataset.h"
#include "ScratchDir.h"
#include "UData.h"

namespace {

std::vector<std::string> readPass(UData& data) {
  std::vector<std::string> objects;
  UObject object(0, 0, 0, 1.0);
  data.rewind();
  while (data.hasNext()) {
    object = data.readNext(object);
    std::ostringstream text;
    text << object;
    objects.push_back(text.str());
  }
  return objects;
}

// A dataset of one-sample objects in one dimension, object i's sample id 10 i and its
// coordinate `coordinates[i]`; `starts` gets each object's byte offset.
std::string oneSampleObjects(const std::vector<std::string>& coordinates,
                             std::vector<uint64_t>& starts) {
  std::string text = std::to_string(coordinates.size()) + " 1\n";
  for (size_t i = 0; i < coordinates.size(); ++i) {
    starts.push_back(text.size());
    text += std::to_string(i) + " 1 1\n" + std::to_string(10 * i) + " " + coordinates[i] + " 1\n";
  }
  return text;
}

UData::Share share(const std::vector<uint64_t>& starts, uint32_t first, uint32_t count) {
  UData::Share s;
  s.firstObject = first;
  s.objectCount = count;
  s.startOffset = starts[first];
  s.endOffset = first + count < starts.size() ? starts[first + count] : 0;
  s.sampleBefore = first > 0;
  s.lastSampleIdBefore = first > 0 ? 10 * (first - 1) : 0;
  return s;
}

TEST(UDataShare, HandsOutItsObjectsOnlyAndNamesThemByTheirPlaceInTheFile) {
  ScratchDir dir;
  std::vector<uint64_t> starts;
  UData data(dir.write("set", oneSampleObjects({"1", "2", "3", "4", "5", "6"}, starts)));
  data.restrictTo(share(starts, 2, 2));
  EXPECT_EQ(data.getObjectCount(), 2u);
  EXPECT_EQ(data.getDatasetObjectCount(), 6u);
  EXPECT_EQ(data.getFirstObject(), 2u);
  const std::vector<std::string> expected = {"2 1 1\n20\t3 1\n", "3 1 1\n30\t4 1\n"};
  EXPECT_EQ(readPass(data), expected);
  data.loadRecords(1);
  ASSERT_NE(data.records(), nullptr);
  EXPECT_EQ(readPass(data), expected);
}

// What fails in a share fails as it does in the whole file's reader, at the same object
// and line; the sample ids go on increasing over the last one before the share.
TEST(UDataShare, FailsWhereTheWholeFilesReaderFails) {
  struct Case {
    const char* what;
    std::vector<std::string> coordinates;
    bool sampleIdAtStart;  // the share starts at a sample id no greater than the last before
    const char* message;
  };
  const Case cases[] = {
      {"bad coordinate",
       {"1", "2", "3", "x", "5"},
       false,
       "expected a number for the coordinate, found 'x': DIR/set: object 3, line 9"},
      {"sample id",
       {"1", "2", "3", "4", "5"},
       true,
       "sample id 20 does not increase over the previous sample id 20: DIR/set: object 2, "
       "line 7"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::vector<uint64_t> starts;
    const std::string name = dir.write("set", oneSampleObjects(c.coordinates, starts));
    UData::Share part = share(starts, 2, 2);
    if (c.sampleIdAtStart) part.lastSampleIdBefore = 20;
    std::string message = c.message;
    message.replace(message.find("DIR"), 3, dir.root().string());
    for (const uint32_t threads : {1u, 4u}) {
      UData data(name);
      data.restrictTo(part);
      expectFailure([&] { data.loadRecords(threads); }, 2, message);
    }
  }
}

// A share parsed on several threads holds the records of one thread's parse, the parse
// ending where the next share starts.
TEST(UDataShare, ParsesAShareOnSeveralThreadsAsOnOne) {
  ScratchDir dir;
  DatasetShape shape;
  shape.objects = 3000;
  const std::string name = dir.write("set", generatedDataset(shape));
  UData whole(name);
  whole.loadRecords(1);
  const RecordStore* records = whole.records();
  ASSERT_NE(records, nullptr);
  UData::Share part;
  part.firstObject = 1000;
  part.objectCount = 1000;
  part.startOffset = records->textOffsetOf(1000);
  part.endOffset = records->textOffsetOf(2000);
  const ObjectRecord before = records->object(999);
  part.sampleBefore = true;
  part.lastSampleIdBefore = before.sampleId(before.sampleCount - 1);
  std::vector<std::string> passes[2];
  for (const uint32_t threads : {1u, 4u}) {
    UData data(name);
    data.restrictTo(part);
    // Several threads' parse holds or gives nothing; it must hold here.
    if (threads > 1) {
      EXPECT_TRUE(data.tryLoadRecords(threads));
    }
    data.loadRecords(threads);
    ASSERT_NE(data.records(), nullptr);
    passes[threads == 1 ? 0 : 1] = readPass(data);
  }
  EXPECT_EQ(passes[0], passes[1]);
  ASSERT_EQ(passes[0].size(), 1000u);
  UObject object(0, 0, 0, 1.0);
  whole.rewind();
  for (uint32_t i = 0; i <= 1000; ++i) object = whole.readNext(object);
  std::ostringstream first;
  first << object;
  EXPECT_EQ(passes[0].front(), first.str());
}

}  // namespace
