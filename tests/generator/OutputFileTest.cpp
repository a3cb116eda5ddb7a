/*
 * Checks that OutputFile delivers the bytes it was given, in order, however often its buffer
 * fills, and that failures to create or write a file are reported with its name.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "ExpectFailure.h"
#include "Failure.h"
#include "OutputFile.h"
#include "ScratchDir.h"

namespace {

template <typename Number>
void appendNumber(std::string& text, Number value) {
  // Room enough for the shortest form of any double, which takes at most 24 characters.
  char digits[32];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

TEST(OutputFile, KeepsEveryByteAcrossManyBufferFills) {
  ScratchDir dir;
  std::string expected;
  {
    OutputFile file(dir.path("out"));
    const std::string block(3 << 19, 'b');  // longer than the buffer
    for (uint32_t i = 0; i < 400000; ++i) {
      const float f = static_cast<float>(i) * 1.1e-7f - 0.3f;
      const double p = 1.0 / (i + 3);
      file.putNumber(i);
      file.putNumber(f);
      file.putNumber(p);
      file.put(' ');
      appendNumber(expected, i);
      appendNumber(expected, f);
      appendNumber(expected, p);
      expected += ' ';
      // Four blocks land between the small writes, at i = 0, 100000, 200000 and 300000, so their
      // order is tested too.
      if (i % 100000 == 0) {
        file.put(block);
        expected += block;
      }
    }
    file.close();
  }
  ASSERT_GT(expected.size(), size_t{3} << 20);
  // Not EXPECT_EQ, which would print megabytes on a mismatch.
  EXPECT_TRUE(dir.read("out") == expected);
}

TEST(OutputFile, FailsWithStatusThreeNamingTheFile) {
  ScratchDir dir;
  expectFailure([&] { OutputFile file(dir.path("no/such/dir")); }, Failure::cannotWrite,
                "cannot create: No such file or directory: /no/such/dir", dir.root().string());
  expectFailure(
      [&] {
        OutputFile full("/dev/full");
        // More than the buffer holds, so the error may surface in put or in close; both are inside
        // the lambda.
        full.put(std::string(3 << 20, 'x'));
        full.close();
      },
      Failure::cannotWrite, "cannot write: No space left on device: /dev/full");
}

}  // namespace
