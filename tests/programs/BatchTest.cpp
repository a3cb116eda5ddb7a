/*
 * Runs the batch program in a scratch directory and checks what it leaves behind: exit status,
 * both output streams, the run list in runv.ini and a result file per dataset. A test writes the
 * datasets, their names in rundm.ini and the cluster count in k, starts the program, then reads
 * the files back. Expected results are whole file texts compared exactly, so a change in number
 * format or line layout fails here too. Some tests run the program twice in one directory, where
 * the second run must cope with what the first one left.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ProgramFixtures.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

// The sample-level run of the four points with K = 2: seeds (0, 0) and (1, 1), then the
// points split into {0, 1} and {5, 9}.
const std::string fourPointsResult =
    "4\t1\t2\t8.5\n"
    "C0\t0.5\t0.5\t\n"
    "C1\t8\t7\t\n"
    "0\t1\t1\n\t0\t0\t0\t1\n"
    "1\t1\t1\n\t0\t1\t1\t1\n"
    "2\t1\t1\n\t1\t2\t5\t1\n"
    "3\t1\t1\n\t1\t3\t9\t1\n";

TEST(Batch, ClustersThreeDatasetsAndListsTheirResults) {
  // Any mix of blanks, tabs and newlines separates the names, leading and empty lines included.
  // The third layout has a fourth name, which must be ignored: d.txt does not exist here.
  const char* const layouts[] = {"a.txt b.txt c.txt", "a.txt\nb.txt\nc.txt\n",
                                 "\n  a.txt\tb.txt\n\nc.txt d.txt"};
  for (const char* layout : layouts) {
    ScratchDir dir;
    dir.write("a.txt", twoPairs);
    dir.write("b.txt", fourPoints);
    dir.write("c.txt", twoPairs);
    dir.write("rundm.ini", layout);
    dir.write("k", "2");
    // The old list is 35 bytes and the new one 30, so overwriting it without truncation would
    // leave a tail that the exact comparison below catches.
    dir.write("runv.ini", "old.ret\nlist.ret\nhere.ret\nand more\n");
    const ProgramResult run = runProgram(RAVLEK_BATCH, dir.root());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("runv.ini"), "a.txt.ret\nb.txt.ret\nc.txt.ret\n") << layout;
    EXPECT_EQ(dir.read("a.txt.ret"), twoPairsResult);
    EXPECT_EQ(dir.read("b.txt.ret"), fourPointsResult);
    EXPECT_EQ(dir.read("c.txt.ret"), twoPairsResult);
    EXPECT_FALSE(dir.exists("d.txt.ret"));
  }
}

TEST(Batch, NamesAreUsedAsGiven) {
  ScratchDir dir;
  dir.write("a.txt", twoPairs);
  dir.write("a.dat", fourPoints);
  // The suffix is added to the whole name, so a.txt and a.dat get separate result files. A
  // repeated name is listed again and its result file is simply written again.
  dir.write("rundm.ini", "a.txt a.dat a.txt");
  dir.write("k", "2");
  ASSERT_EQ(runProgram(RAVLEK_BATCH, dir.root()).status, 0);
  EXPECT_EQ(dir.read("runv.ini"), "a.txt.ret\na.dat.ret\na.txt.ret\n");
  EXPECT_EQ(dir.read("a.txt.ret"), twoPairsResult);
  EXPECT_EQ(dir.read("a.dat.ret"), fourPointsResult);

  // Second run in the same directory: the list of the first run must be replaced, not extended.
  dir.write("rundm.ini", "a.dat a.dat a.dat");
  ASSERT_EQ(runProgram(RAVLEK_BATCH, dir.root()).status, 0);
  EXPECT_EQ(dir.read("runv.ini"), "a.dat.ret\na.dat.ret\na.dat.ret\n");
  EXPECT_EQ(dir.read("a.dat.ret"), fourPointsResult);
}

TEST(Batch, FailuresKeepTheRunListTrue) {
  struct Case {
    const char* names;  // nullptr: no rundm.ini
    const char* k;
    int status;
    const char* message;
    const char* runList;  // expected afterwards
    const char* results;  // result files that exist afterwards, as a string of a, b, c
  };
  // Status 255 goes with a dataset or list that is missing, 2 with content that is refused. A
  // dataset that cannot be opened is not listed, but bad.txt, which opens and then fails to parse,
  // is. With k = 0 the run stops before the list is touched.
  const Case cases[] = {
      {"a.txt missing.txt c.txt", "2", 255,
       "ravlek-batch: cannot open: No such file or directory: missing.txt\n", "a.txt.ret\n", "a"},
      {"a.txt", "2", 255,
       "ravlek-batch: no real dataset: rundm.ini names 1 of the three datasets: rundm.ini\n",
       "a.txt.ret\n", "a"},
      {nullptr, "2", 255,
       "ravlek-batch: no rundm.ini naming the data, real and rand datasets in DIR: try "
       "'ravlek-batch --help'\n",
       "", ""},
      {"a.txt b.txt c.txt", "0", 2,
       "ravlek-batch: the number of clusters must be at least 1: k: line 1\n", "stale.ret\n", ""},
      {"a.txt b.txt bad.txt", "2", 2,
       "ravlek-batch: text where a number belongs: expected a number for the coordinate, found "
       "'x': bad.txt: object 0, line 2\n",
       "a.txt.ret\nb.txt.ret\nbad.txt.ret\n", "ab"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("a.txt", twoPairs);
    dir.write("b.txt", fourPoints);
    dir.write("c.txt", twoPairs);
    dir.write("bad.txt", "1 1\n0 1 1 0 x 1\n");
    // A list from before tells the cases apart that leave runv.ini alone from those that start it
    // anew.
    dir.write("runv.ini", "stale.ret\n");
    if (c.names != nullptr) dir.write("rundm.ini", c.names);
    dir.write("k", c.k);
    const ProgramResult run = runProgram(RAVLEK_BATCH, dir.root());
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_EQ(run.err, withDirectory(c.message, dir));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.read("runv.ini"), c.runList) << c.message;
    const std::string results = c.results;
    EXPECT_EQ(dir.exists("a.txt.ret"), results.find('a') != std::string::npos) << c.message;
    EXPECT_EQ(dir.exists("b.txt.ret"), results.find('b') != std::string::npos) << c.message;
    // No case gets as far as c.txt: each stops at an earlier dataset, at bad.txt in third place,
    // or before the first.
    EXPECT_FALSE(dir.exists("c.txt.ret")) << c.message;
    if (dir.exists("a.txt.ret")) {
      EXPECT_EQ(dir.read("a.txt.ret"), twoPairsResult);
    }
  }
}

TEST(Batch, OutputsThatCannotBeWrittenAreStatusThree) {
  ScratchDir dir;
  dir.write("a.txt", twoPairs);
  dir.write("rundm.ini", "a.txt a.txt a.txt");
  dir.write("k", "2");
  // A directory under the list's name makes creating the list fail. The list is opened before the
  // first dataset is clustered, so a.txt.ret must not appear.
  std::filesystem::create_directory(dir.root() / "runv.ini");
  ProgramResult run = runProgram(RAVLEK_BATCH, dir.root());
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "ravlek-batch: cannot create the run list: Is a directory: runv.ini\n");
  EXPECT_FALSE(dir.exists("a.txt.ret"));

  std::filesystem::remove(dir.root() / "runv.ini");
  // /dev/full accepts being opened and fails on writing. The expected message shows that the link
  // is refused for its file type, before a write is tried.
  std::filesystem::create_symlink("/dev/full", dir.root() / "runv.ini");
  run = runProgram(RAVLEK_BATCH, dir.root());
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "ravlek-batch: cannot create the run list: not a regular file: runv.ini\n");
}

}  // namespace
