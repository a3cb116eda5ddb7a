/*
 * Checks a reader that takes numbers one by one from a text file through a buffer of chosen size.
 * Well-formed text must give the same bits as formatted stream extraction, and a saved offset must
 * be good for any number of seeks. Bad items, overlong items and files that cannot be opened must
 * fail with the status given to the constructor and a message telling what was expected, what was
 * found and where.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "ExpectFailure.h"
#include "ScratchDir.h"
#include "TextReader.h"

namespace {

// Every separator that formatted extraction skips, and every notation it accepts.
const char* const wellFormed =
    "  17\t+8\n0 4294967295\r\n"
    "1.5 -2.25e-3 +7 .5 5. 1E+2 -0 3.4028235e38 1e-40 1e-50 -1e-50 "
    "0.1\v0.30000000000000004\f2.5e-310 1e-400 123456789012345678901234567890";

TEST(TextReader, ValuesMatchFormattedExtraction) {
  ScratchDir dir;
  const std::string file = dir.write("numbers", wellFormed);
  std::istringstream expected(wellFormed);
  // Tiny buffers push items across buffer boundaries at every position.
  for (size_t bufferSize : {size_t{40}, size_t{41}, size_t{53}, TextReader::defaultBufferSize}) {
    // The longest item has 30 digits and so fits even the 40-byte buffer; an item longer than the
    // buffer would be refused.
    TextReader reader(file, 2, bufferSize);
    expected.clear();
    expected.seekg(0);
    // The three loops take 4, 11 and 5 items, as many as the text has of each type, so an item
    // added there needs its loop's bound raised.
    for (int i = 0; i < 4; ++i) {
      unsigned value;
      expected >> value;
      EXPECT_EQ(reader.readUnsigned("count"), value) << "item " << i;
    }
    for (int i = 0; i < 11; ++i) {
      float value;
      expected >> value;
      const float read = reader.readFloat("coordinate");
      // Comparing with == would let a lost sign pass, as -0 equals 0; the items -0 and -1e-50
      // depend on this.
      EXPECT_EQ(std::memcmp(&read, &value, sizeof value), 0) << "float item " << i;
    }
    for (int i = 0; i < 5; ++i) {
      double value;
      expected >> value;
      const double read = reader.readDouble("probability");
      EXPECT_EQ(std::memcmp(&read, &value, sizeof value), 0) << "double item " << i;
    }
    EXPECT_TRUE(reader.atEnd());
  }
}

TEST(TextReader, SeekGoesBackAnyNumberOfTimes) {
  ScratchDir dir;
  const std::string file = dir.write("numbers", "9 8 7 6 5 4 3 2 1");
  // The text has 17 bytes and the buffer 6, so at the end of a round the mark lies outside the
  // buffered bytes.
  TextReader reader(file, 2, 6);
  reader.readUnsigned("n");
  const uint64_t mark = reader.offset();
  for (int round = 0; round < 3; ++round) {
    reader.seek(mark);
    for (unsigned expected = 8; expected >= 1; --expected) {
      EXPECT_EQ(reader.readUnsigned("n"), expected);
    }
    EXPECT_TRUE(reader.atEnd());
  }
}

TEST(TextReader, BadItemsNameTheProblemAndTheLine) {
  struct Case {
    const char* text;
    char kind;  // u: unsigned, f: float, d: double
    const char* message;
  };
  const Case cases[] = {
      {"", 'u', "file ends early: expected the count"},
      {"  ", 'f', "file ends early: expected the coordinate"},
      {"abc", 'u',
       "text where a number belongs: expected an unsigned integer for the count, "
       "found 'abc'"},
      {"1.5", 'u', "expected an unsigned integer"},
      {"12x", 'u', "found '12x'"},
      {"+", 'u', "text where a number belongs"},
      {"-3", 'u', "number out of range for the count: '-3'"},
      {"4294967296", 'u', "number out of range"},
      {"99999999999999999999999", 'u', "number out of range"},
      {"1e", 'f', "text where a number belongs"},
      {"+-1", 'f', "text where a number belongs"},
      {"0x1p3", 'd', "text where a number belongs"},
      {"nan", 'f', "value not finite"},
      {"inf", 'd', "value not finite"},
      {"-infinity", 'f', "value not finite"},
      {"1e39", 'f', "beyond its type's range for the coordinate: '1e39'"},
      {"1e309", 'd', "beyond its type's range"},
      {"\x01\x7f", 'f',
       "found '?"
       "?'"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string file = dir.write("bad", std::string("\n\n") + c.text);
    TextReader reader(file, 2);
    reader.setRecord("object", 4);
    expectFailure(
        [&] {
          if (c.kind == 'u') reader.readUnsigned("count");
          if (c.kind == 'f') reader.readFloat("coordinate");
          if (c.kind == 'd') reader.readDouble("probability");
        },
        2, c.message);
    expectFailure(
        [&] {
          TextReader again(file, 2);
          again.setRecord("object", 4);
          if (c.kind == 'u') again.readUnsigned("count");
          if (c.kind == 'f') again.readFloat("coordinate");
          if (c.kind == 'd') again.readDouble("probability");
        },
        2, "bad: object 4, line 3");
  }
}

TEST(TextReader, OpenFailuresCarryTheCallersStatus) {
  ScratchDir dir;
  expectFailure([&] { TextReader reader(dir.path("missing"), -1); }, -1,
                "cannot open: No such file or directory");
  expectFailure([&] { TextReader reader(dir.root().string(), 2); }, 2,
                "cannot open: not a regular file");
}

TEST(TextReader, OverlongItemIsRejected) {
  ScratchDir dir;
  const std::string file = dir.write("long", "1 " + std::string(100, '7'));
  // The buffer size is the limit that the message names; the short item ahead still reads.
  TextReader reader(file, 2, 16);
  EXPECT_EQ(reader.readUnsigned("n"), 1u);
  expectFailure([&] { reader.readUnsigned("n"); }, 2, "item longer than 16 bytes");
}

}  // namespace
