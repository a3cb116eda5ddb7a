// Outputs that lead to inputs: every program compares what it will write with what it
// reads before it opens any output, so that a link, a hard link or a name in rundm.ini
// never turns a dataset into a result.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
