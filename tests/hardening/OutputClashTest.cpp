// Outputs that lead to inputs: every program compares what it will write with what it
// reads before it opens any output, so that a link, a hard link or a name in rundm.ini
// never turns a dataset into a result.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DirectorySnapshot.h"
#include "FaultTable.h"
#include "ProgramFixtures.h"

namespace {

namespace fs = std::filesystem;

void singleRun(const ScratchDir& dir) {
  dir.write("set.txt", twoPairs);
  dir.write("rundm.ini", "set.txt");
  dir.write("k", "2");
}

void batchRun(const ScratchDir& dir, const std::string& names) {
  dir.write("d.txt", twoPairs);
  dir.write("r.txt", fourPoints);
  dir.write("rundm.ini", names);
  dir.write("k", "2");
}

void link(const ScratchDir& dir, const std::string& to, const std::string& name) {
  fs::create_symlink(to, dir.root() / name);
}

void hardLink(const ScratchDir& dir, const std::string& to, const std::string& name) {
  fs::create_hard_link(dir.root() / to, dir.root() / name);
}

TEST(OutputClash, AnOutputThatLeadsToAnInputIsRefusedBeforeAnythingIsWritten) {
  const FaultCase cases[] = {
      {"a result that is a link to the dataset",
       RAVLEK,
       {},
       [](const ScratchDir& dir) {
         singleRun(dir);
         link(dir, "set.txt", "set.txt.ret");
       },
       2,
       "ravlek: the result file would overwrite the dataset: set.txt.ret is set.txt\n"},
      {"a result that is a hard link to the dataset",
       RAVLEK_A,
       {},
       [](const ScratchDir& dir) {
         singleRun(dir);
         hardLink(dir, "set.txt", "set.txt.ret");
       },
       2,
       "ravlek-a: the result file would overwrite the dataset: set.txt.ret is set.txt\n"},
      {"a result that is a link to k",
       RAVLEK_B,
       {},
       [](const ScratchDir& dir) {
         singleRun(dir);
         link(dir, "k", "set.txt.ret");
       },
       2,
       "ravlek-b: the result file would overwrite the cluster count file: set.txt.ret is k\n"},
      {"a result in another directory whose link leads back to rundm.ini",
       RAVLEK_C,
       {},
       [](const ScratchDir& dir) {
         singleRun(dir);
         fs::create_directory(dir.root() / "data");
         dir.write("data/set.txt", twoPairs);
         dir.write("rundm.ini", "data/set.txt");
         link(dir, "../rundm.ini", "data/set.txt.ret");
       },
       2,
       "ravlek-c: the result file would overwrite the dataset list: data/set.txt.ret is "
       "rundm.ini\n"},
      {"the data run's result is the real dataset",
       RAVLEK_BATCH,
       {},
       [](const ScratchDir& dir) {
         batchRun(dir, "d.txt d.txt.ret r.txt");
         dir.write("d.txt.ret", fourPoints);
       },
       2,
       "ravlek-batch: the data result file would overwrite the real dataset: d.txt.ret is "
       "d.txt.ret\n"},
      {"the data run's result would become the real dataset",
       RAVLEK_BATCH,
       {},
       [](const ScratchDir& dir) { batchRun(dir, "d.txt d.txt.ret r.txt"); },
       2,
       "ravlek-batch: the data result file would overwrite the real dataset: d.txt.ret is "
       "d.txt.ret\n"},
      {"a run list that is a link to a dataset",
       RAVLEK_BATCH,
       {},
       [](const ScratchDir& dir) {
         batchRun(dir, "d.txt r.txt r.txt");
         link(dir, "d.txt", "runv.ini");
       },
       2,
       "ravlek-batch: the run list would overwrite the data dataset: runv.ini is d.txt\n"},
      {"the rand result hard-linked to rundm.ini",
       RAVLEK_BATCH,
       {},
       [](const ScratchDir& dir) {
         batchRun(dir, "d.txt d.txt r.txt");
         hardLink(dir, "rundm.ini", "r.txt.ret");
       },
       2,
       "ravlek-batch: the rand result file would overwrite the dataset list: r.txt.ret is "
       "rundm.ini\n"},
      {"a generated dataset that is a link to the input table",
       RAVLEK_GEN,
       {"--input", "in.csv"},
       [](const ScratchDir& dir) {
         dir.write("in.csv", "1\n2\n3\n");
         link(dir, "in.csv", "in.real");
       },
       2,
       "ravlek-gen: the output file would overwrite the input file: ./in.real is in.csv\n"},
  };
  for (const FaultCase& c : cases) expectFaultChangesNothing(c);
}

// Two spellings of one output that does not exist yet: one output would be renamed over the
// other, and the run would end in success with its result replaced by a table. The names
// are compared by where they would be created. "DIR" stands for the working directory.
TEST(OutputClash, TwoSpellingsOfANewOutputAreRefused) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {RAVLEK,
       {"-k", "2", "--labels", "./set.txt.ret", "set.txt"},
       "ravlek: expected a file other than that of the result file, found './set.txt.ret': "
       "--labels\n"},
      {RAVLEK,
       {"-o", "s/../r.ret", "--labels", "r.ret"},
       "ravlek: expected a file other than that of -o, found 'r.ret': --labels\n"},
      {RAVLEK_B,
       {"-o", "r.ret", "--centroids", "DIR/r.ret"},
       "ravlek-b: expected a file other than that of -o, found 'DIR/r.ret': --centroids\n"},
      // The dataset from rundm.ini, the result file by its default name.
      {RAVLEK,
       {"--centroids", "./set.txt.ret"},
       "ravlek: expected a file other than that of the result file, found './set.txt.ret': "
       "--centroids\n"},
      // The link's "..", not the name's: lnk/.. is deep.
      {RAVLEK_C,
       {"-o", "deep/r.ret", "--labels", "lnk/../r.ret"},
       "ravlek-c: expected a file other than that of -o, found 'lnk/../r.ret': --labels\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    singleRun(dir);
    fs::create_directories(dir.root() / "s");
    fs::create_directories(dir.root() / "deep/er");
    link(dir, "deep/er", "lnk");
    const auto inDirectory = [&](std::string text) {
      for (size_t at; (at = text.find("DIR")) != std::string::npos;) {
        text.replace(at, 3, dir.root().string());
      }
      return text;
    };
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(inDirectory(argument));
    SCOPED_TRACE(testing::PrintToString(arguments));
    const DirectorySnapshot before(dir.root());
    const ProgramResult run = runProgram(c.program, dir.root(), arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, inDirectory(c.message));
    EXPECT_EQ(run.out, "");
    const DirectorySnapshot after(dir.root());
    EXPECT_TRUE(after == before) << after.differenceFrom(before);
  }
}

// The same check must not refuse names that only look alike: "lnk/../r.ret" is not
// "r.ret" when lnk leads elsewhere.
TEST(OutputClash, NamesThatOnlyLookAlikeAreTwoFiles) {
  ScratchDir dir;
  singleRun(dir);
  fs::create_directories(dir.root() / "deep/er");
  link(dir, "deep/er", "lnk");
  const ProgramResult run =
      runProgram(RAVLEK, dir.root(), {"-o", "r.ret", "--labels", "lnk/../r.ret"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(dir.exists("r.ret"));
  EXPECT_EQ(dir.read("deep/r.ret").substr(0, 18), "object_id,cluster\n");
}

// A NUL byte would cut the name short where the file is opened, so that another file
// than the one named would be read and written.
TEST(OutputClash, ANameWithANulByteIsRefused) {
  const FaultCase cases[] = {
      {"ravlek",
       RAVLEK,
       {},
       [](const ScratchDir& dir) {
         singleRun(dir);
         dir.write("rundm.ini", std::string("set.txt\0.x", 10));
       },
       2,
       "ravlek: a NUL byte in the dataset name 'set.txt?.x': rundm.ini: line 1\n"},
      // The batch empties an earlier run list first whenever rundm.ini cannot be read.
      {"ravlek-batch",
       RAVLEK_BATCH,
       {},
       [](const ScratchDir& dir) {
         batchRun(dir, std::string("d.txt r.txt\0.x d.txt", 19));
         dir.write("runv.ini", "earlier.ret\n");
       },
       2,
       "ravlek-batch: a NUL byte in the dataset name 'r.txt?.x': rundm.ini: line 1\n",
       {{"runv.ini", ""}}},
      {"kestrum",
       KESTRUM,
       {},
       [](const ScratchDir& dir) {
         dir.write("test.ret", "");
         dir.write("runv.ini", std::string("test.ret test.ret\0.x test.ret", 29));
       },
       2,
       "kestrum: the real result file name holds a NUL byte: runv.ini: line 1\n"},
  };
  for (const FaultCase& c : cases) expectFaultChangesNothing(c);
}

}  // namespace
