// Inputs that crashed, hung or exhausted memory, found by the fuzz targets and by review,
// each with the clear outcome it has now.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

// The header of an empty dataset is bounded by nothing, not even the file's size; the
// expected-point run sized a working point by its dimension (16 GB here) and died of
// std::bad_alloc where memory is limited. Every variant now ends the empty run normally.
TEST(FuzzFinding, AnEmptyDatasetWithAHugeDimension) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  for (const char* program : {RAVLEK, RAVLEK_A, RAVLEK_B, RAVLEK_C}) {
    SCOPED_TRACE(program);
    ScratchDir dir;
    dir.write("set.txt", "0 4000000000\n");
    dir.write("rundm.ini", "set.txt");
    dir.write("k", "2");
    RunOptions options;
    options.addressSpaceLimit = uint64_t{2} << 30;
    const ProgramResult run = runProgram(program, dir.root(), {}, "", options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("set.txt.ret"), "0\t4000000000\t0\t0\n");
  }
}

// Opening a FIFO for reading waits for a writer, for ever; every file the programs read
// must be refused as not a regular file instead.
TEST(FuzzFinding, AFifoInPlaceOfAnInputIsRefused) {
  struct Case {
    const char* program;
    const char* fifo;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {RAVLEK, "set.txt", 255, "ravlek: cannot open: not a regular file: set.txt\n"},
      {RAVLEK, "rundm.ini", 255, "ravlek: cannot open: not a regular file: rundm.ini\n"},
      {RAVLEK, "k", 2, "ravlek: cannot open: not a regular file: k\n"},
      {RAVLEK_BATCH, "b.txt", 255, "ravlek-batch: cannot open: not a regular file: b.txt\n"},
      {KESTRUM, "real.ret", 2, "kestrum: cannot open: not a regular file: real.ret\n"},
      {KESTRUM, "runv.ini", 2, "kestrum: cannot open: not a regular file: runv.ini\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " with a FIFO as " + c.fifo);
    ScratchDir dir;
    dir.write("set.txt", "1 1\n0 1 1 0 0 1\n");
    dir.write("b.txt", "1 1\n0 1 1 0 0 1\n");
    dir.write("rundm.ini", "set.txt b.txt set.txt");
    dir.write("k", "1");
    dir.write("runv.ini", "test.ret real.ret test.ret");
    dir.write("test.ret", "");
    std::filesystem::remove(dir.root() / c.fifo);
    ASSERT_EQ(::mkfifo(dir.path(c.fifo).c_str(), 0600), 0);
    RunOptions options;
    options.timeoutSeconds = 10;
    const ProgramResult run = runProgram(c.program, dir.root(), {}, "", options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message);
  }
}

}  // namespace
