// Memory exhaustion: a run that cannot have the memory it needs ends with status 2 and a
// message that says what the memory was for, instead of the runtime's abort, and leaves
// every file as it was. A count that the file's size allows but its text does not fill
// costs no memory: the run fails where the text ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "FaultTable.h"

namespace {

// One object of two million samples in dimension 1: 23 MB of text that the reader holds
// in about 160 MB.
const std::string& oneLargeObject() {
  static const std::string text = [] {
    const uint32_t samples = 2000000;
    std::string dataset = "1 1\n0 " + std::to_string(samples) + " 1\n";
    for (uint32_t s = 0; s < samples; ++s) {
      dataset += std::to_string(s) + ' ' + std::to_string(s % 7) + " 1\n";
    }
    return dataset;
  }();
  return text;
}

void largeObjectRun(const ScratchDir& dir) {
  dir.write("set.txt", oneLargeObject());
  dir.write("rundm.ini", "set.txt set.txt set.txt");
  dir.write("k", "2");
  dir.write("set.txt.ret", "an earlier result\n");
}

RunOptions addressSpace(uint64_t megabytes) {
  RunOptions options;
  options.addressSpaceLimit = megabytes << 20;
  return options;
}

TEST(MemoryFault, AnAllocationThatFailsEndsWithStatusTwoAndChangesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  const std::string largeObject =
      "not enough memory for the 2000000 samples of an object: 72000000 bytes: set.txt: object "
      "0, line 2\n";
  const FaultCase cases[] = {
      {"ravlek", RAVLEK, {}, largeObjectRun, 2, "ravlek: " + largeObject, {}, addressSpace(100)},
      {"ravlek-a",
       RAVLEK_A,
       {},
       largeObjectRun,
       2,
       "ravlek-a: " + largeObject,
       {},
       addressSpace(100)},
      {"ravlek-b",
       RAVLEK_B,
       {},
       largeObjectRun,
       2,
       "ravlek-b: " + largeObject,
       {},
       addressSpace(100)},
      {"ravlek-c",
       RAVLEK_C,
       {},
       largeObjectRun,
       2,
       "ravlek-c: " + largeObject,
       {},
       addressSpace(100)},
      {"ravlek-batch",
       RAVLEK_BATCH,
       {},
       largeObjectRun,
       2,
       "ravlek-batch: " + largeObject,
       {{"runv.ini", "set.txt.ret\n"}},
       addressSpace(100)},
      {"ravlek-gen",
       RAVLEK_GEN,
       {"--synthetic", "--points", "100000000"},
       [](const ScratchDir& dir) { dir.write("synthetic.data", "earlier\n"); },
       2,
       "ravlek-gen: not enough memory for 100000000 points of dimension 2: --points\n",
       {},
       addressSpace(512)},
      // The count fits the gigabyte of the file; the 150 million samples would take 5 GB.
      {"a sparse file whose sample count only its size allows",
       RAVLEK,
       {},
       [](const ScratchDir& dir) {
         dir.write("set.txt", "1 1\n0 150000000 1\n0 1 1\n");
         std::filesystem::resize_file(dir.root() / "set.txt", uint64_t{1} << 30);
         dir.write("rundm.ini", "set.txt");
         dir.write("k", "1");
       },
       2,
       "ravlek: item longer than 1048576 bytes: set.txt: object 0, line 4\n",
       {},
       addressSpace(1024)},
  };
  for (const FaultCase& c : cases) expectFaultChangesNothing(c);
}

}  // namespace
