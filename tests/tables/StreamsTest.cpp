/*
 * Runs the real program in scratch directories to pin down what a lone - means as input and as
 * output, where the console line goes, and which combinations are refused. Each test starts from
 * its own directory, and results are compared byte for byte with a known text or with the output
 * of another run. Status 0 stands for success and 2 for a refused command line or faulty input.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ProgramFixtures.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

// Used with regex_match, which has to cover the whole stream, so any extra output before or after
// the line fails the test.
const std::regex consoleLine("time slash:[0-9]+\n");

TEST(Streams, StandardInputReadsLikeTheFile) {
  ScratchDir dir;
  dir.write("set.txt", twoPairs);
  // Without -o the result is named after the input, hence set.txt.ret below.
  const ProgramResult fromFile = runProgram(RAVLEK, dir.root(), {"set.txt", "-k", "2"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  const ProgramResult fromPipe =
      runProgram(RAVLEK, dir.root(), {"-", "-k", "2", "-o", "piped.ret"}, twoPairs);
  ASSERT_EQ(fromPipe.status, 0) << fromPipe.err;
  EXPECT_TRUE(std::regex_match(fromPipe.out, consoleLine));
  // The pipe run had to name its result with -o; apart from the name, both files must be
  // identical.
  EXPECT_EQ(dir.read("piped.ret"), dir.read("set.txt.ret"));
  // A table on standard input, given its format.
  const ProgramResult table =
      runProgram(RAVLEK, dir.root(), {"-", "--format", "points", "-k", "2", "-o", "t.ret"},
                 "x\n0\n1\n10\n11\n");
  ASSERT_EQ(table.status, 0) << table.err;
}

TEST(Streams, AResultOnStandardOutputMovesTheConsoleLineToStandardError) {
  ScratchDir dir;
  dir.write("set.txt", twoPairs);
  const ProgramResult run = runProgram(RAVLEK, dir.root(), {"set.txt", "-k", "2", "-o", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Exact equality shows that the console line did not slip into the result.
  EXPECT_EQ(run.out, twoPairsResult);
  EXPECT_TRUE(std::regex_match(run.err, consoleLine));
  EXPECT_FALSE(dir.exists("-"));
  // Labels on standard output, from standard input, through a pipe both ways.
  const ProgramResult labels =
      runProgram(RAVLEK, dir.root(), {"-", "-k", "2", "-o", "r.ret", "--labels", "-"}, twoPairs);
  ASSERT_EQ(labels.status, 0) << labels.err;
  // Here the result goes to r.ret, which leaves standard output to the labels. The two objects
  // land in a cluster each, and no console line is mixed in.
  EXPECT_EQ(labels.out, "object_id,cluster\n0,0\n1,1\n");
}

TEST(Streams, DevicesAreWrittenDirectlyAndDotSlashDashIsAFile) {
  ScratchDir dir;
  dir.write("set.txt", twoPairs);
  // Both outputs name the same device, and the run must still succeed.
  const ProgramResult toNull = runProgram(
      RAVLEK, dir.root(), {"set.txt", "-k", "2", "-o", "/dev/null", "--centroids", "/dev/null"});
  EXPECT_EQ(toNull.status, 0) << toNull.err;
  EXPECT_TRUE(std::regex_match(toNull.out, consoleLine));
  const ProgramResult toFile = runProgram(RAVLEK, dir.root(), {"set.txt", "-k", "2", "-o", "./-"});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(dir.read("-"), twoPairsResult);
  // The file named - is read as a dataset by that name, not as standard input.
  dir.write("-", twoPairs);
  // The text on standard input is no dataset, so the run could not succeed if it read that instead
  // of the file.
  const ProgramResult fromFile =
      runProgram(RAVLEK, dir.root(), {"./-", "-k", "2", "-o", "again.ret"}, "not a dataset");
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(dir.read("again.ret"), twoPairsResult);
  // A - that rundm.ini names is that file too, as it always was.
  dir.write("rundm.ini", "-\n");
  // No dataset is given on the command line, so the name comes from rundm.ini, and the result is
  // called -.ret after it.
  const ProgramResult named = runProgram(RAVLEK, dir.root(), {"-k", "2"}, "not a dataset");
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(dir.read("-.ret"), twoPairsResult);
}

TEST(Streams, RefusedBeforeAnythingIsRead) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    const char* message;
  };
  // A null message leaves the wording unchecked; the status and the untouched files are still
  // tested.
  const Case cases[] = {
      {"two outputs on standard output",
       {"set.txt", "-k", "2", "-o", "-", "--labels", "-"},
       "ravlek: only one output may be - (standard output): command line\n"},
      {"standard input without -o",
       {"-", "-k", "2"},
       "ravlek: standard input has no name to call the result file after: give -o FILE (- for "
       "standard output): command line\n"},
      {"an output that is the input", {"set.txt", "-k", "2", "--summary", "set.txt"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("set.txt", twoPairs);
    // Both the file and standard input hold a valid dataset, so only the arguments can be the
    // reason for the refusal.
    const ProgramResult run = runProgram(RAVLEK, dir.root(), c.arguments, twoPairs);
    EXPECT_EQ(run.status, 2);
    if (c.message != nullptr) {
      EXPECT_EQ(run.err, c.message);
    }
    EXPECT_EQ(run.out, "");
    // Matters most for the last case, where the summary would overwrite its own input.
    EXPECT_EQ(dir.read("set.txt"), twoPairs);
    EXPECT_FALSE(dir.exists("set.txt.ret"));
  }
}

}  // namespace

namespace {

TEST(Streams, FaultsOnStandardInputNameIt) {
  ScratchDir dir;
  const ProgramResult table = runProgram(
      RAVLEK, dir.root(), {"-", "--format", "points", "-k", "2", "-o", "r.ret"}, "x,y\n1,2\n3,z\n");
  EXPECT_EQ(table.status, 2);
  EXPECT_EQ(table.err, "ravlek: not a number in column 'y': 'z': standard input: line 3\n");
  const ProgramResult dataset =
      runProgram(RAVLEK, dir.root(), {"-", "-k", "2", "-o", "r.ret"}, "2 1\n0 1 1\n0 x 1\n");
  EXPECT_EQ(dataset.status, 2);
  EXPECT_EQ(dataset.err,
            "ravlek: text where a number belongs: expected a number for the coordinate, found "
            "'x': standard input: object 0, line 3\n");
  EXPECT_FALSE(dir.exists("r.ret"));
}

}  // namespace
