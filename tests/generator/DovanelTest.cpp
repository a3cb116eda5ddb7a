/*
 * Runs the program behind DOVANEL as a separate process in a scratch directory and compares its
 * exit status and both output streams with fixed text. A usual run prints 4 and ends with status
 * 0; a refused argument gives status 2 and one line on standard error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

TEST(Dovanel, PrintsFourWhateverTheInput) {
  ScratchDir dir;
  const ProgramResult plain = runProgram(DOVANEL, dir.root());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "4\n");
  EXPECT_EQ(plain.err, "");

  dir.write("iris.arff", "@relation iris\n");
  // This run gets both a file and standard input, and neither may change the result.
  const ProgramResult withFile = runProgram(DOVANEL, dir.root(), {}, "xyz\n");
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

TEST(Dovanel, OnlyHelpAndVersionAsArguments) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* out;  // the start of standard output
    const char* err;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: dovanel [options]\n", ""},
      {{"--version"}, 0, "dovanel (ravlek) ", ""},
      {{"--"}, 0, "4\n", ""},
      {{"--any"}, 2, "", "dovanel: unknown option '--any': try 'dovanel --help'\n"},
      {{"thing"}, 2, "", "dovanel: unexpected argument 'thing': try 'dovanel --help'\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const ProgramResult run = runProgram(DOVANEL, dir.root(), c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments.front();
    // Searching backwards from position 0 can match only there, so this tests a prefix and leaves
    // open what follows 'dovanel (ravlek) '.
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << c.arguments.front() << ": " << run.out;
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
