/*
 * Checks the dataset reader through repeated passes: rewind, then hasNext and readNext until the
 * announced objects are used up, with one holder object handed in and assigned back at each step.
 * The tests cover layout, partial passes, large files, reuse of the holder's sample storage with
 * the spill file off and on, and failures with their status, message and place. Datasets are
 * written into a scratch directory, so a test can also replace the file under a live reader.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ExpectFailure.h"
#include "ScratchDir.h"
#include "UData.h"

namespace {

// The header gives 3 objects in 2 dimensions. An object is its id, sample count and probability,
// followed by its samples, each an id, the coordinates and a probability. So "0 2 1" opens object
// 0 with 2 samples and probability 1, and "1 0.5 0.5 0.5" is sample 1 at (0.5, 0.5) with
// probability 0.5. Sample ids must increase through the whole file, not just within an object.
const char* const threeObjects =
    "3 2\n"
    "0 2 1\n1 0.5 0.5 0.5\n2 1.5 1.5 0.5\n"
    "1 1 0.75\n3 2 2 1\n"
    "2 1 0.5\n4 -1 3 1";  // the last number ends the file

// The text form of every object of one pass.
std::vector<std::string> readPass(UData& data) {
  std::vector<std::string> objects;
  UObject object(0, 0, 0, 1.0);
  // Rewinding here makes the result a full pass wherever an earlier read stopped.
  data.rewind();
  while (data.hasNext()) {
    object = data.readNext(object);
    std::ostringstream text;
    text << object;
    objects.push_back(text.str());
  }
  return objects;
}

TEST(UData, ReadsTheObjectsInFileOrder) {
  ScratchDir dir;
  UData data(dir.write("set", threeObjects));
  EXPECT_EQ(data.getObjectCount(), 3u);
  EXPECT_EQ(data.getDimension(), 2u);
  // The output has its own layout, with a tab after the sample id and a newline after the last
  // sample, which the input lacks.
  const std::vector<std::string> expected = {"0 2 1\n1\t0.5 0.5 0.5\n2\t1.5 1.5 0.5\n",
                                             "1 1 0.75\n3\t2 2 1\n", "2 1 0.5\n4\t-1 3 1\n"};
  EXPECT_EQ(readPass(data), expected);
  EXPECT_FALSE(data.hasNext());
  // Rewound after a pass that ended at the end of the file, any number of times.
  EXPECT_EQ(readPass(data), expected);
  EXPECT_EQ(readPass(data), expected);
}

TEST(UData, LayoutDoesNotMatter) {
  ScratchDir dir;
  UData plain(dir.write("plain", threeObjects));
  const std::vector<std::string> expected = readPass(plain);
  // The same numbers on a single line, broken in the middle of samples with blank lines between,
  // and separated by tabs, carriage returns, vertical tabs and form feeds.
  const char* const layouts[] = {
      "3 2 0 2 1 1 0.5 0.5 0.5 2 1.5 1.5 0.5 1 1 0.75 3 2 2 1 2 1 0.5 4 -1 3 1",
      "3\n2\n\n0\n2\n1\n1 0.5\n0.5 0.5\n2 1.5 1.5\n0.5 1\n1 0.75 3 2 2 1 2 1 0.5 4 -1 3 1\n\n",
      "\t3\t2\r\n0 2 1\r\n1\t0.5\v0.5\f0.5\r\n2 1.5 1.5 0.5 1 1 0.75 3 2 2 1 2 1 0.5 4 -1 3 1  ",
  };
  for (const char* layout : layouts) {
    UData data(dir.write("odd", layout));
    EXPECT_EQ(readPass(data), expected) << layout;
  }
}

TEST(UData, ObjectsPastTheAnnouncedCountAreNeverRead) {
  ScratchDir dir;
  // The header announces 3 objects but 5 follow. Object 3 has the coordinate x, so reading even
  // one object too many would fail on it.
  UData data(dir.write("set",
                       "3 1\n0 1 1 0 1 1\n1 1 1 1 2 1\n2 1 1 2 3 1\n"
                       "3 1 1 3 x 1\n4 1 1 4 5 1\n"));
  EXPECT_EQ(readPass(data).size(), 3u);
}

TEST(UData, RewindAfterAPartialPassStartsAtTheFirstObject) {
  std::string text = "10 1\n";
  for (int i = 0; i < 10; ++i) {
    text += std::to_string(i) + " 1 1 " + std::to_string(i) + " " + std::to_string(i) + " 1\n";
  }
  ScratchDir dir;
  UData data(dir.write("set", text));
  UObject object(0, 0, 0, 1.0);
  data.rewind();
  for (int i = 0; i < 2; ++i) object = data.readNext(object);
  EXPECT_EQ(object.getId(), 1u);
  data.rewind();
  object = data.readNext(object);
  EXPECT_EQ(object.getId(), 0u);
  EXPECT_EQ(readPass(data).size(), 10u);
}

TEST(UData, PassesOverFilesLargerThanTheBuffer) {
  std::ostringstream text;
  const int objects = 60000;
  text << objects << " 3\n";
  for (int i = 0; i < objects; ++i) {
    text << i << " 2 1\n";
    for (int s = 0; s < 2; ++s) {
      // Sample ids run on across objects: object i has samples 2i and 2i + 1. Coordinate 1 is -i,
      // which the sum below relies on.
      text << 2 * i + s << ' ' << i * 0.001 << ' ' << -i << ' ' << s << " 0.5\n";
    }
  }
  ScratchDir dir;
  UData data(dir.write("big", text.str()));
  UObject object(0, 0, 0, 1.0);
  for (int pass = 0; pass < 3; ++pass) {
    // A partial pass first, so that the rewind has to leave the buffered window.
    data.rewind();
    // The partial pass covers 0, 1000 and then 2000 objects, so the first round rewinds without
    // having read anything.
    for (int i = 0; i < 1000 * pass; ++i) object = data.readNext(object);
    data.rewind();
    double sum = 0;
    uint32_t count = 0;
    while (data.hasNext()) {
      object = data.readNext(object);
      sum += object.sample(1).coordinate(1);
      ++count;
    }
    EXPECT_EQ(count, static_cast<uint32_t>(objects));
    // The values -i for i from 0 to 59999 add up to -1799970000. Each is a whole number that a
    // float holds exactly, and so is the sum in a double, which is why an exact comparison works.
    EXPECT_EQ(sum, -(objects - 1.0) * objects / 2);
    EXPECT_EQ(object.sample(1).getId(), 2u * objects - 1);
  }
}

TEST(UData, HolderFollowsTheSampleCount) {
  ScratchDir dir;
  UData data(dir.write("set",
                       "3 2\n0 2 1 1 0 0 1 2 0 0 1\n1 4 1 3 1 1 1 4 1 1 1 5 1 1 1 6 2 2 1\n"
                       "2 0 1\n"));
  UObject holder(0, 0, 0, 1.0);
  data.rewind();
  holder = data.readNext(holder);
  EXPECT_EQ(holder.getSampleCount(), 2u);
  holder = data.readNext(holder);
  EXPECT_EQ(holder.getSampleCount(), 4u);
  // Going from 2 to 4 samples gives the holder new ones, and these must have the dataset's
  // dimension too.
  for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(holder.sample(s).getDimension(), 2u);
  EXPECT_EQ(holder.sample(3).coordinate(0), 2.0f);
  // An object without samples after the first one reads without complaint.
  holder = data.readNext(holder);
  // This works because the holder has held samples before. With a fresh holder the same kind of
  // object ends with status 1, as the last of the bad input cases shows.
  EXPECT_EQ(holder.getSampleCount(), 0u);
}

// Objects of one sample count fill the holder's samples in place; a changed count gives
// it fresh ones, whichever of the text and the spill file they come from.
TEST(UData, HolderKeepsItsSamplesWhileTheCountHolds) {
  ScratchDir dir;
  const std::string file =
      dir.write("set", "4 1\n0 2 1 1 1 1 2 2 1\n1 2 1 3 3 1 4 4 1\n2 1 1 5 5 1\n3 1 1 6 6 1\n");
  for (const bool spill : {false, true}) {
    UData::Settings settings;
    settings.spill.enabled = spill;
    settings.spill.directory = dir.root().string();
    UData data(file, settings);
    for (int pass = 0; pass < 2; ++pass) {
      // Every pass starts with a fresh holder, so its first read has to create the samples whose
      // addresses are then compared.
      UObject holder(0, 0, 0, 1.0);
      data.rewind();
      holder = data.readNext(holder);
      // Both addresses are needed: the sample array could stay in place while a sample's
      // coordinate block is allocated anew.
      const UTuple* firstSamples = &holder.sample(0);
      const float* firstCoordinates = holder.sample(1).coordinateData();
      holder = data.readNext(holder);
      EXPECT_EQ(&holder.sample(0), firstSamples);
      EXPECT_EQ(holder.sample(1).coordinateData(), firstCoordinates);
      EXPECT_EQ(holder.sample(1).coordinate(0), 4.0f);
      holder = data.readNext(holder);
      EXPECT_EQ(holder.getSampleCount(), 1u);
      EXPECT_EQ(holder.sample(0).getId(), 5u);
      // This address is not compared with firstSamples, since an allocator may hand out freed
      // memory again and a match or mismatch would prove nothing.
      const UTuple* thirdSamples = &holder.sample(0);
      holder = data.readNext(holder);
      EXPECT_EQ(&holder.sample(0), thirdSamples);
      EXPECT_EQ(holder.sample(0).getId(), 6u);
    }
  }
}

// An object too large to be sized by its count alone is gathered first: it ends up in the
// holder as any other, and the next object of its count fills the same samples.
TEST(UData, ALargeObjectEndsUpInTheHolderAsAnyOther) {
  const uint32_t samples = 40000;  // 1.4 MB in the holder
  std::string text = "3 2\n";
  uint32_t sampleId = 0;
  for (uint32_t object = 0; object < 3; ++object) {
    // Objects 0 and 1 have 40000 samples and object 2 has 3, so the holder is filled, refilled in
    // place and then resized.
    const uint32_t count = object == 2 ? 3 : samples;
    text += std::to_string(object) + " " + std::to_string(count) + " 0.5\n";
    for (uint32_t s = 0; s < count; ++s, ++sampleId) {
      text += std::to_string(sampleId) + " " + std::to_string(s) + " " + std::to_string(object) +
              " 0.25\n";
    }
  }
  ScratchDir dir;
  const std::string file = dir.write("set", text);
  for (const bool spill : {false, true}) {
    UData::Settings settings;
    settings.spill.enabled = spill;
    settings.spill.directory = dir.root().string();
    UData data(file, settings);
    for (int pass = 0; pass < 2; ++pass) {
      UObject holder(0, 0, 0, 1.0);
      data.rewind();
      holder = data.readNext(holder);
      // A wrong count has to stop the test here, because the access to the last sample below would
      // be out of range.
      ASSERT_EQ(holder.getSampleCount(), samples);
      EXPECT_EQ(holder.getProbability(), 0.5);
      const UTuple& last = holder.sample(samples - 1);
      EXPECT_EQ(last.getId(), samples - 1);
      EXPECT_EQ(last.getDimension(), 2u);
      EXPECT_EQ(last.coordinate(0), static_cast<float>(samples - 1));
      EXPECT_EQ(last.getProbability(), 0.25);
      const UTuple* firstSamples = &holder.sample(0);
      holder = data.readNext(holder);
      EXPECT_EQ(&holder.sample(0), firstSamples);
      EXPECT_EQ(holder.getId(), 1u);
      // Ids go on from object 0, whose samples took 0 to 39999, so object 1 starts at 40000.
      EXPECT_EQ(holder.sample(0).getId(), samples);
      EXPECT_EQ(holder.sample(0).coordinate(1), 1.0f);
      holder = data.readNext(holder);
      EXPECT_EQ(holder.getSampleCount(), 3u);
    }
  }
}

// A sample count that the file's size allows but its text does not fill fails where the
// text ends, before the holder is sized by the count.
TEST(UData, ACountBeyondTheSamplesPresentFailsWhereTheTextEnds) {
  ScratchDir dir;
  const std::string file = dir.write("set", "1 1\n0 100000 1\n0 1 1\n" + std::string(1000000, ' '));
  UObject holder(0, 0, 0, 1.0);
  expectFailure(
      [&] {
        UData data(file);
        data.rewind();
        data.readNext(holder);
      },
      2, "file ends early: expected the sample id: set: object 0, line 4",
      dir.root().string() + "/");
  // The holder is untouched, so the announced count alone did not size it.
  EXPECT_EQ(holder.getSampleCount(), 0u);
}

TEST(UData, BadInputStopsWithWhatAndWhere) {
  struct Case {
    const char* text;
    int status;
    const char* message;
  };
  // Counts are checked as soon as they are read, against the bytes behind them: after "1000 2"
  // there are a newline and 13 characters, hence 14 bytes, and after 4000000000 just " 1" and a
  // newline, hence 3. A repeated sample id fails like a smaller one, even across objects. Bad text
  // gives status 2, while an empty first object gives 1.
  const Case cases[] = {
      {"", 2, "file ends early: expected the object count: set: header, line 1"},
      {"x 2", 2, "expected an unsigned integer for the object count, found 'x'"},
      {"3", 2, "file ends early: expected the dimension"},
      {"1 0\n0 1 1 1 1", 2, "dimension 0 in the header"},
      {"1 -2\n0 1 1 1 1", 2, "number out of range for the dimension: '-2'"},
      {"1000 2\n0 1 1 1 1 2 1", 2, "object count 1000 cannot fit in the 14 bytes left"},
      {"1 2\n0 4000000000 1\n", 2,
       "sample count 4000000000 cannot fit in the 3 bytes left in the file: set: object 0"},
      {"2 2\n0 1 1 1 1 2 1\n", 2, "file ends early: expected the object id: set: object 1, line 3"},
      {"1 2\n0 1 1\n1 1 x 1", 2, "found 'x': set: object 0, line 3"},
      {"1 2\n-1 1 1 1 1 2 1", 2, "number out of range for the object id: '-1'"},
      {"1 2\n0 1 nan 1 1 2 1", 2,
       "value not finite or beyond its type's range for the object "
       "probability: 'nan'"},
      {"1 2\n0 1 1 1 1e39 2 1", 2, "for the coordinate: '1e39'"},
      {"1 2\n0 1 1 1 1 2 -inf", 2, "for the sample probability: '-inf'"},
      {"2 1\n0 1 1 5 1 1\n1 1 1 5 2 1", 2,
       "sample id 5 does not increase over the previous sample id 5: set: object 1, line 3"},
      {"2 1\n0 1 1 5 1 1\n1 1 1 4 2 1", 2, "sample id 4 does not increase"},
      {"2 1\n0 0 1\n1 1 1 1 1 1\n", 1,
       "object without samples read into an empty holder: "
       "set: object 0, line 2"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string file = dir.write("set", c.text);
    // Construction and a full pass share one call, so a case may fail in either. The directory is
    // passed along because the expected messages name the file simply as set.
    expectFailure(
        [&] {
          UData data(file);
          readPass(data);
        },
        c.status, c.message, dir.root().string() + "/");
  }
  expectFailure([&] { UData data(dir.path("absent")); }, -1, "cannot open");
}

TEST(UData, ADatasetChangedDuringTheRunIsRejected) {
  ScratchDir dir;
  const std::string file = dir.write("set", threeObjects);
  UData data(file);
  readPass(data);
  // The replacement is itself a well-formed dataset, so the failure comes from the change and not
  // from bad text. It shows at the rewind, before another object is read.
  dir.write("set", "1 2\n0 1 1 1 1 2 1\n");
  expectFailure([&] { data.rewind(); }, 2, "dataset file changed while the run was reading it");
}

}  // namespace
