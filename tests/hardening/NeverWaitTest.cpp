// Waits that never end: opening a FIFO for writing waits for a reader, for ever. Every
// output refuses a FIFO (and any file that is not a regular one) before the work starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "FaultTable.h"
#include "ProgramFixtures.h"

namespace {

void fifo(const ScratchDir& dir, const std::string& name) {
  ASSERT_EQ(::mkfifo(dir.path(name).c_str(), 0600), 0);
}

void clusteringRun(const ScratchDir& dir) {
  dir.write("set.txt", twoPairs);
  dir.write("rundm.ini", "set.txt set.txt set.txt");
  dir.write("k", "2");
}

TEST(NeverWait, AFifoInPlaceOfAnOutputIsRefused) {
  const FaultCase cases[] = {
      {"the result file of a single run",
       RAVLEK,
       {},
       [](const ScratchDir& dir) {
         clusteringRun(dir);
         fifo(dir, "set.txt.ret");
       },
       3,
       "ravlek: cannot create the result file: not a regular file: set.txt.ret\n"},
      {"the run list",
       RAVLEK_BATCH,
       {},
       [](const ScratchDir& dir) {
         clusteringRun(dir);
         fifo(dir, "runv.ini");
       },
       3,
       "ravlek-batch: cannot create the run list: not a regular file: runv.ini\n"},
      {"a result file of the batch, behind a link",
       RAVLEK_BATCH,
       {},
       [](const ScratchDir& dir) {
         clusteringRun(dir);
         fifo(dir, "pipe");
         std::filesystem::create_symlink("pipe", dir.root() / "set.txt.ret");
       },
       3,
       "ravlek-batch: cannot create the result file: not a regular file: set.txt.ret\n",
       {{"runv.ini", ""}}},
      {"a generated dataset",
       RAVLEK_GEN,
       {"--synthetic", "--points", "10"},
       [](const ScratchDir& dir) { fifo(dir, "synthetic.rand"); },
       3,
       "ravlek-gen: cannot create: not a regular file: ./synthetic.rand\n"},
  };
  for (const FaultCase& c : cases) expectFaultChangesNothing(c);
}

}  // namespace
