// Outputs that cannot be written: every program ends with its message and status 3, never
// with 0, and the outputs it did write stay true.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramFixtures.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory that the unprivileged child may read and write, with a directory
// `locked` that it may read but not write. Permissions are given back on the way out, so
// that the scratch directory can be removed.
class LockedScratch {
 public:
  LockedScratch() {
    fs::permissions(dir.root(), fs::perms::all);
    fs::create_directory(dir.root() / "locked");
  }
  ~LockedScratch() {
    fs::permissions(dir.root(), fs::perms::all);
    fs::permissions(dir.root() / "locked", fs::perms::all);
  }
  // Takes the write permission away from `locked`, or from the scratch directory itself.
  void lock(bool root = false) const {
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec |
                               fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(root ? dir.root() : dir.root() / "locked", readOnly);
  }

  ScratchDir dir;
};

RunOptions unprivileged() {
  RunOptions options;
  options.unprivileged = true;
  return options;
}

TEST(ProgramFault, AnOutputDirectoryWithoutWritePermission) {
  if (!unprivilegedRunsPossible()) GTEST_SKIP() << "root cannot become nobody here";
  {
    SCOPED_TRACE("ravlek, the result file's directory");
    LockedScratch scratch;
    const ScratchDir& dir = scratch.dir;
    dir.write("locked/set.txt", twoPairs);
    dir.write("rundm.ini", "locked/set.txt");
    dir.write("k", "2");
    scratch.lock();
    const ProgramResult run = runProgram(RAVLEK, dir.root(), {}, "", unprivileged());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err,
              "ravlek: cannot create the result file: Permission denied: locked/set.txt.ret\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(dir.exists("locked/set.txt.ret"));
  }
  {
    SCOPED_TRACE("ravlek-batch, the run list's directory");
    LockedScratch scratch;
    const ScratchDir& dir = scratch.dir;
    dir.write("a.txt", twoPairs);
    dir.write("rundm.ini", "a.txt a.txt a.txt");
    dir.write("k", "2");
    scratch.lock(true);
    const ProgramResult run = runProgram(RAVLEK_BATCH, dir.root(), {}, "", unprivileged());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "ravlek-batch: cannot create the run list: Permission denied: runv.ini\n");
    EXPECT_FALSE(dir.exists("a.txt.ret"));
  }
  {
    SCOPED_TRACE("ravlek-batch, the real dataset's directory");
    LockedScratch scratch;
    const ScratchDir& dir = scratch.dir;
    dir.write("a.txt", twoPairs);
    dir.write("locked/b.txt", fourPoints);
    dir.write("rundm.ini", "a.txt locked/b.txt a.txt");
    dir.write("k", "2");
    scratch.lock();
    const ProgramResult run = runProgram(RAVLEK_BATCH, dir.root(), {}, "", unprivileged());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err,
              "ravlek-batch: cannot create the result file: Permission denied: "
              "locked/b.txt.ret\n");
    EXPECT_EQ(dir.read("runv.ini"), "a.txt.ret\n");
    EXPECT_EQ(dir.read("a.txt.ret"), twoPairsResult);
  }
  {
    SCOPED_TRACE("ravlek-gen, the output directory");
    LockedScratch scratch;
    scratch.lock();
    const ProgramResult run =
        runProgram(RAVLEK_GEN, scratch.dir.root(),
                   {"--synthetic", "--points", "10", "--output-dir", "locked"}, "", unprivileged());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "ravlek-gen: cannot create: Permission denied: locked/synthetic.data\n");
  }
}

TEST(ProgramFault, ABatchResultThatCannotBeWritten) {
  struct Case {
    const char* what;
    const char* blocked;  // the result file that cannot be written
    void (*block)(const ScratchDir&, const std::string&);
    const char* message;
    const char* runList;
  };
  const Case cases[] = {
      {"a directory in the real result's place", "b.txt.ret",
       [](const ScratchDir& dir, const std::string& name) { fs::create_directory(dir.path(name)); },
       "ravlek-batch: cannot create the result file: Is a directory: b.txt.ret\n", "a.txt.ret\n"},
      {"a device in the real result's place", "b.txt.ret",
       [](const ScratchDir& dir, const std::string& name) {
         fs::create_symlink("/dev/full", dir.path(name));
       },
       "ravlek-batch: cannot create the result file: not a regular file: b.txt.ret\n",
       "a.txt.ret\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("a.txt", twoPairs);
    dir.write("b.txt", fourPoints);
    dir.write("rundm.ini", "a.txt b.txt a.txt");
    dir.write("k", "2");
    c.block(dir, c.blocked);
    const ProgramResult run = runProgram(RAVLEK_BATCH, dir.root());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.read("runv.ini"), c.runList);
    EXPECT_EQ(dir.read("a.txt.ret"), twoPairsResult);
  }
}

// The console lines are the verifier's whole output and the single run's time. The result
// file does not depend on them and is written all the same.
TEST(ProgramFault, AFullStandardOutputIsStatusThree) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    const char* message;
    bool writesResult;
  };
  const Case cases[] = {
      {RAVLEK, {}, "ravlek: cannot write the standard output\n", true},
      {RAVLEK_C, {}, "ravlek-c: cannot write the standard output\n", true},
      {KESTRUM, {}, "kestrum: cannot write the standard output\n", false},
      {RAVLEK_GEN, {"--help"}, "ravlek-gen: cannot write the standard output\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ScratchDir dir;
    dir.write("set.txt", twoPairs);
    dir.write("rundm.ini", "set.txt");
    dir.write("k", "2");
    // A run list whose three files are one and the same agrees with itself.
    dir.write("real.ret", "1\t1\t1\t0\nC0\t0\t0\t\n0\t1\t1\n\t0\t0\t0\t1\n");
    dir.write("runv.ini", "real.ret real.ret real.ret");
    RunOptions options;
    options.standardOutput = "/dev/full";
    const ProgramResult run = runProgram(c.program, dir.root(), c.arguments, "", options);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, c.message);
    if (c.writesResult) {
      EXPECT_EQ(dir.read("set.txt.ret"), twoPairsResult);
    }
  }
}

// A size-limited file system, as `ulimit -f` gives one: a write past the limit ends the
// process by a signal unless the program takes it as a failed write.
TEST(ProgramFault, AFileSizeLimitForAnOutputIsStatusThree) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {RAVLEK, {}, "ravlek: cannot write the result file: File too large: set.txt.ret\n"},
      {RAVLEK_BATCH,
       {},
       "ravlek-batch: cannot write the result file: File too large: set.txt.ret\n"},
      {RAVLEK_GEN,
       {"--synthetic", "--points", "100"},
       "ravlek-gen: cannot write: File too large: ./synthetic.data\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ScratchDir dir;
    dir.write("set.txt", twoPairs);
    dir.write("rundm.ini", "set.txt set.txt set.txt");
    dir.write("k", "2");
    RunOptions options;
    options.fileSizeLimit = 50;
    const ProgramResult run = runProgram(c.program, dir.root(), c.arguments, "", options);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, c.message);
  }
}

// One sample per object in dimension 8, coordinates of one digit: the spill file takes
// about twice the room of the result file.
std::string dataset(uint32_t objects) {
  std::string text = std::to_string(objects) + " 8\n";
  for (uint32_t i = 0; i < objects; ++i) {
    const std::string id = std::to_string(i);
    text += id + " 1 1 " + id + (i % 2 == 0 ? " 0 0 0 0 0 0 0 0" : " 1 1 1 1 1 1 1 1") + " 1\n";
  }
  return text;
}

// The spill file gives way without a message when it cannot grow, whatever the reason;
// the run goes on parsing the text and its result is the same.
TEST(ProgramFault, ASpillFileBeyondTheFileSizeLimitIsDropped) {
  const uint64_t limit = 1000000;
  ScratchDir dir;
  dir.write("set.txt", dataset(20000));
  dir.write("rundm.ini", "set.txt");
  dir.write("k", "2");
  ASSERT_EQ(runProgram(RAVLEK, dir.root()).status, 0);
  const std::string unlimited = dir.read("set.txt.ret");
  ASSERT_LT(unlimited.size(), limit);
  fs::remove(dir.root() / "set.txt.ret");

  RunOptions options;
  options.fileSizeLimit = limit;
  const ProgramResult run = runProgram(RAVLEK, dir.root(), {}, "", options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.read("set.txt.ret"), unlimited);
}

}  // namespace
