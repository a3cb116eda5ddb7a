#include <gtest/gtest.h>
#include <sys/stat.h>

#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

TEST(Dovanel, PrintsFourWhateverTheInputAndArguments) {
  ScratchDir dir;
  const ProgramResult plain = runProgram(DOVANEL, dir.root());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "4\n");
  EXPECT_EQ(plain.err, "");

  dir.write("iris.arff", "@relation iris\n");
  const ProgramResult withFile = runProgram(DOVANEL, dir.root(), {"--any", "thing"}, "xyz\n");
  EXPECT_EQ(withFile.status, 0);
  EXPECT_EQ(withFile.out, "4\n");
  EXPECT_TRUE(dir.exists("iris.arff"));
}

// A FIFO without a writer used to hold dovanel in its open for ever.
TEST(Dovanel, AFifoAsItsInputDoesNotHoldItUp) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.path("iris.arff").c_str(), 0600), 0);
  RunOptions options;
  options.timeoutSeconds = 10;
  const ProgramResult result = runProgram(DOVANEL, dir.root(), {}, "", options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "4\n");
}

}  // namespace
