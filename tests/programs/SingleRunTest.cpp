/*
 * Runs the built programs as a user would and checks what they leave behind: exit status, both
 * output streams and the result file. Each test fills a fresh scratch directory with a dataset, a
 * rundm.ini that names it and a file k that holds the number of clusters, then starts a program
 * there. The result is expected beside the dataset, under the dataset's name with .ret appended.
 * The tests cover sound runs, odd but accepted configuration, input failures, a result that cannot
 * be written and a run that ends on a cycle.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "CyclingDataset.h"
#include "ProgramFixtures.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

struct Variant {
  const char* program;
  const char* console;  // the standard output of a run, as a pattern
};

// The time differs from run to run, so the patterns fix only its form. The prune count is fixed by
// the dataset: 4 holds for twoPairs and must be worked out again if that changes.
const Variant variants[] = {
    {RAVLEK, "time slash:[0-9]+\n"},
    {RAVLEK_B, "time slash:[0-9]+\n"},
    {RAVLEK_A, "time slash:[0-9]+\n"},
    {RAVLEK_C, "prun:4\ntime slash:[0-9]+\n"},
};

TEST(SingleRun, EveryVariantWritesTheResultFile) {
  for (const Variant& variant : variants) {
    // A new directory for each variant, so a result left by one cannot pass for the next one's.
    ScratchDir dir;
    dir.write("set.txt", twoPairs);
    dir.write("rundm.ini", "set.txt\n");
    dir.write("k", "2\n");
    const ProgramResult run = runProgram(variant.program, dir.root());
    EXPECT_EQ(run.status, 0) << variant.program << ": " << run.err;
    // regex_match must cover the whole output, so an extra line fails as well as a missing one.
    EXPECT_TRUE(std::regex_match(run.out, std::regex(variant.console)))
        << variant.program << " printed " << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("set.txt.ret"), twoPairsResult) << variant.program;
  }
}

// Only the first word of rundm.ini and the first number in k count: leading blanks and newlines
// are skipped and the rest is ignored, so "3 7" gives K = 3.
TEST(SingleRun, ConfigurationForms) {
  struct Case {
    const char* names;
    const char* k;
    const char* dataset;  // where the dataset is put, relative to the working directory
    const char* header;   // first line of the result file, which holds K
  };
  const Case cases[] = {
      {"  sets/a.dat further words\nmore", "2", "sets/a.dat", "4\t1\t2\t"},
      {"\n\tsets/a.dat\n", "2\n", "sets/a.dat", "4\t1\t2\t"},
      {"set1.txt", "3 7", "set1.txt", "4\t1\t3\t"},
      {"set1.txt", "+9\n", "set1.txt", "4\t1\t4\t"},  // K is lowered to the distinct seeds
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.root() / "sets");
    dir.write(c.dataset, fourPoints);
    dir.write("rundm.ini", c.names);
    dir.write("k", c.k);
    const ProgramResult run = runProgram(RAVLEK, dir.root());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string result = dir.read(std::string(c.dataset) + ".ret");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The tab that ends each header keeps a K of 4 from matching 40.
    EXPECT_EQ(result.rfind(c.header, 0), 0u) << c.names << " / " << c.k << ":\n" << result;
  }
}

TEST(SingleRun, FailuresStopWithAMessageAndLoseNoResult) {
  struct Case {
    const char* names;  // nullptr: no rundm.ini
    const char* k;      // nullptr: no k
    const char* dataset;
    int status;
    const char* message;
  };
  const std::string bad = "2 2\n0 1 1 0 0 0 1\n1 1 1 1 x 1 1\n";
  const Case cases[] = {
      {nullptr, "2", twoPairs.c_str(), 255,
       "ravlek: no DATASET given and no rundm.ini in DIR: try 'ravlek --help'\n"},
      {"  \n", "2", twoPairs.c_str(), 255, "ravlek: rundm.ini names no dataset: rundm.ini\n"},
      {"other.txt", "2", twoPairs.c_str(), 255,
       "ravlek: cannot open: No such file or directory: other.txt\n"},
      {"set.txt", nullptr, twoPairs.c_str(), 2, "ravlek: no -k and no file k in DIR: k\n"},
      {"set.txt", "", twoPairs.c_str(), 2,
       "ravlek: file ends early: expected the number of clusters: k: line 1\n"},
      {"set.txt", "three", twoPairs.c_str(), 2,
       "ravlek: text where a number belongs: expected an unsigned integer for the number of "
       "clusters, found 'three': k: line 1\n"},
      {"set.txt", "0", twoPairs.c_str(), 2,
       "ravlek: the number of clusters must be at least 1: k: line 1\n"},
      {"set.txt", "-3", twoPairs.c_str(), 2,
       "ravlek: number out of range for the number of clusters: '-3': k: line 1\n"},
      {"set.txt", "2", bad.c_str(), 2,
       "ravlek: text where a number belongs: expected a number for the coordinate, found 'x': "
       "set.txt: object 1, line 3\n"},
      {"set.txt", "2", "2 0\n", 2,
       "ravlek: dimension 0 in the header: every sample needs a coordinate: set.txt: header, "
       "line 1\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("set.txt", c.dataset);
    // Put there before the run, so that a program that opened or emptied its result file too early
    // would be caught.
    dir.write("set.txt.ret", "an earlier result\n");
    // A null leaves the file out, while an empty string writes an empty file; for k the two end in
    // different messages.
    if (c.names != nullptr) dir.write("rundm.ini", c.names);
    if (c.k != nullptr) dir.write("k", c.k);
    const ProgramResult run = runProgram(RAVLEK, dir.root());
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_EQ(run.err, withDirectory(c.message, dir));
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_EQ(dir.read("set.txt.ret"), "an earlier result\n") << c.message;
    EXPECT_FALSE(dir.exists("other.txt.ret"));
  }
}

TEST(SingleRun, AResultThatCannotBeWrittenIsStatusThree) {
  {
    ScratchDir dir;
    dir.write("set.txt", twoPairs);
    dir.write("rundm.ini", "set.txt");
    dir.write("k", "2");
    // A directory in the result's place stops the file from being created whatever rights the
    // tests run with.
    std::filesystem::create_directory(dir.root() / "set.txt.ret");
    const ProgramResult run = runProgram(RAVLEK_B, dir.root());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "ravlek-b: cannot create the result file: Is a directory: set.txt.ret\n");
    EXPECT_EQ(run.out, "");
  }
  {
    ScratchDir dir;
    dir.write("set.txt", twoPairs);
    dir.write("rundm.ini", "set.txt");
    dir.write("k", "2");
    // A link to a device: the device is neither written to nor replaced.
    std::filesystem::create_symlink("/dev/full", dir.root() / "set.txt.ret");
    const ProgramResult run = runProgram(RAVLEK, dir.root());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "ravlek: cannot create the result file: not a regular file: set.txt.ret\n");
    EXPECT_EQ(run.out, "");
    // is_symlink looks at the link itself, so this fails if the run put a regular file in its
    // place.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.root() / "set.txt.ret"));
  }
}

// A cycle is no failure: the status stays 0, the result is written and the note goes to standard
// error, which leaves standard output in its usual form.
TEST(SingleRun, ARunStoppedOnACycleFinishesWithANote) {
  ScratchDir dir;
  dir.write("set.txt", cyclingDataset);
  dir.write("rundm.ini", "set.txt");
  dir.write("k", "2");
  const ProgramResult run = runProgram(RAVLEK, dir.root());
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(std::regex_match(run.out, std::regex("time slash:[0-9]+\n"))) << run.out;
  EXPECT_EQ(run.err, "ravlek: centroids cycle, the run stopped after pass 3: set.txt\n");
  const std::string result = dir.read("set.txt.ret");
  EXPECT_EQ(result.rfind("4\t1\t2\t", 0), 0u) << result;
  EXPECT_NE(result.find("C0\t"), std::string::npos);
}

}  // namespace
