#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "GeneratedDataset.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

// mpirun as root needs its consent; -q keeps its own notes of a failed job off standard
// error, which then holds the program's line alone.
// `memoryCap` (RAVLEK_MEMORY_CAP, "0": every share in its spill file) is every process's;
// "mixed" gives it to every other process from the first on, so that shares in memory and
// shares in spill files alternate.
ProgramResult runShared(const ScratchDir& dir, uint32_t processes,
                        std::vector<std::string> arguments, const char* memoryCap = nullptr) {
  RunOptions options;
  options.environment = {"OMPI_ALLOW_RUN_AS_ROOT=1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1",
                         "OMPI_MCA_rmaps_base_oversubscribe=1"};
  const bool mixed = memoryCap != nullptr && std::string(memoryCap) == "mixed";
  if (memoryCap != nullptr && !mixed) {
    options.environment.push_back(std::string("RAVLEK_MEMORY_CAP=") + memoryCap);
  }
  options.timeoutSeconds = 120;
  if (processes == 0) return runProgram(RAVLEK_MPI_PROGRAM, dir.root(), arguments, "", options);
  std::vector<std::string> job = {"-q", "--oversubscribe"};
  // One application context per process when they differ, one for all otherwise.
  for (uint32_t r = 0; r < (mixed ? processes : 1); ++r) {
    if (r > 0) job.push_back(":");
    job.insert(job.end(), {"-np", mixed ? "1" : std::to_string(processes)});
    if (mixed && r % 2 == 0) job.insert(job.end(), {"-x", "RAVLEK_MEMORY_CAP=0"});
    job.push_back(RAVLEK_MPI_PROGRAM);
    job.insert(job.end(), arguments.begin(), arguments.end());
  }
  return runProgram(MPIEXEC, dir.root(), job, "", options);
}

// Objects on a coarse grid around three centres: many equal samples, equal distances to
// two centroids, and fewer distinct first samples than a large K asks for.
// With `wrongIdAt`, that object's id is not its position.
std::string gridDataset(uint32_t objects, uint32_t wrongIdAt = UINT32_MAX) {
  uint64_t state = 12345;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  std::string text = std::to_string(objects) + " 2\n";
  uint32_t sample = 0;
  for (uint32_t i = 0; i < objects; ++i) {
    const uint32_t count = 1 + next() % 4;
    const int centre = static_cast<int>(next() % 3) * 6;
    text += std::to_string(i == wrongIdAt ? i + 1 : i) + " " + std::to_string(count) + " 1\n";
    for (uint32_t s = 0; s < count; ++s) {
      const double x = centre + static_cast<int>(next() % 5) * 0.5;
      const double y = static_cast<int>(next() % 5) * 0.5 - centre;
      const double p = (1 + next() % 4) * 0.25;
      text += std::to_string(sample++) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
              std::to_string(p) + "\n";
    }
  }
  return text;
}

const char* singleProgramOf(char variant) {
  switch (variant) {
    case 'A':
      return RAVLEK_A;
    case 'B':
      return RAVLEK_B;
    case 'C':
      return RAVLEK_C;
    case 'E':
      return RAVLEK_E;
    default:
      return RAVLEK;
  }
}

class SharedRunOfVariant : public ::testing::TestWithParam<char> {};

// Every variant, on a grid dataset (ties, duplicates, K lowered) and on a varied one,
// seeded both ways: the result file of 1 to 4 processes, of 1 to 3 threads each, and of
// a run without mpirun, is the single program's, byte for byte, with the shares held in
// memory or each read from its process's spill file, or some one way and some the other.
TEST_P(SharedRunOfVariant, WritesTheSingleProgramsBytesForAnyNumberOfProcesses) {
  const char variant = GetParam();
  ScratchDir dir;
  DatasetShape varied;
  varied.objects = 1500;
  varied.seed = 7;
  dir.write("grid.data", gridDataset(2500));
  dir.write("varied.data", generatedDataset(varied));
  struct Case {
    const char* dataset;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"grid.data", {"-k", "100", "--max-passes", "25"}},
      {"grid.data",
       {"-k", "6", "--init", "kmeans++", "--seed", "3", "--restarts", "2", "--max-passes", "40"}},
      {"varied.data", {"-k", "5", "--max-passes", "6"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> single = c.options;
    single.insert(single.end(), {"--no-progress", "-o", "single.ret", c.dataset});
    const ProgramResult expected = runProgram(singleProgramOf(variant), dir.root(), single);
    ASSERT_EQ(expected.status, 0) << expected.err;
    // Processes (0: no mpirun), threads per process and the memory cap.
    struct Job {
      uint32_t processes;
      const char* threads;
      const char* memoryCap = nullptr;
    };
    const Job jobs[] = {{0, "1"},         {1, "3"},      {2, "1"},      {3, "3"},
                        {4, "1"},         {4, "2"},      {0, "2", "0"}, {1, "1", "0"},
                        {2, "3", "0"},    {3, "1", "0"}, {4, "2", "0"}, {3, "2", "mixed"},
                        {4, "1", "mixed"}};
    for (const auto& [processes, threads, memoryCap] : jobs) {
      {
        std::vector<std::string> shared = {"--variant", std::string(1, variant), "--threads",
                                           threads};
        shared.insert(shared.end(), c.options.begin(), c.options.end());
        shared.insert(shared.end(), {"--no-progress", "-o", "shared.ret", c.dataset});
        const ProgramResult run = runShared(dir, processes, shared, memoryCap);
        const std::string where = std::string(c.dataset) + " " + c.options[1] + ", " +
                                  std::to_string(processes) + " processes x " + threads +
                                  (memoryCap ? std::string(" memory cap ") + memoryCap : "");
        ASSERT_EQ(run.status, 0) << where << ": " << run.err;
        EXPECT_EQ(dir.read("shared.ret"), dir.read("single.ret")) << where;
        // The console lines and the notes are the single program's, under its own name.
        EXPECT_EQ(run.out.substr(0, run.out.find("time slash:")),
                  expected.out.substr(0, expected.out.find("time slash:")))
            << where;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, SharedRunOfVariant,
                         ::testing::Values('A', 'B', 'C', 'D', 'E'));

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A fault in any share stops every process with the single program's status and its one
// line, on the first process only, and leaves the earlier result file as it was.
TEST(SharedRunFaults, EveryProcessStopsWithTheSingleProgramsStatusAndOneLine) {
  ScratchDir dir;
  const std::string sound = gridDataset(400);
  // A bad coordinate in the last object: the last share's.
  std::string badLast = sound;
  badLast.insert(badLast.rfind('\n', badLast.size() - 2) + 1 + 4, "x");
  dir.write("bad-last.data", badLast);
  // An object id that is not its position, in the last share (variant D needs them to be).
  dir.write("bad-id.data", gridDataset(400, 390));
  dir.write("sound.data", sound);
  // One-sample objects 0 to 39, object 1 without samples and a bad coordinate in the last:
  // first-sample seeding meets the empty object before the last share's fault.
  std::string emptyThenBad = "40 1\n";
  for (int i = 0; i < 40; ++i) {
    const std::string x = i == 39 ? "x" : std::to_string(i);
    emptyThenBad +=
        std::to_string(i) + (i == 1 ? " 0 1\n" : " 1 1\n" + std::to_string(i) + " " + x + " 1\n");
  }
  dir.write("empty-then-bad.data", emptyThenBad);
  dir.write("three.data", "3 1\n0 1 1\n0 1 1\n1 1 1\n1 2 1\n2 1 1\n2 3 1\n");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    uint32_t processes;
    // The line, where the single program has none to compare with.
    const char* line = nullptr;
    const char* memoryCap = nullptr;
  };
  const Case cases[] = {
      {"bad input in the last share", {"-o", "old.ret", "bad-last.data"}, 4},
      {"bad input in the last share, spilled", {"-o", "old.ret", "bad-last.data"}, 3, nullptr, "0"},
      {"k-means++ meets the fault, spilled",
       {"--init", "kmeans++", "-o", "old.ret", "empty-then-bad.data"},
       2,
       nullptr,
       "0"},
      {"full device, spilled", {"-o", "/dev/full", "sound.data"}, 4, nullptr, "0"},
      {"labels on a full device", {"--labels", "/dev/full", "-o", "old.ret", "sound.data"}, 3},
      {"two outputs on standard output",
       {"--labels", "-", "--summary", "-", "-o", "old.ret", "sound.data"},
       2},
      {"ids not positions", {"-o", "old.ret", "bad-id.data"}, 3},
      {"k 0 before bad input", {"-k", "0", "-o", "old.ret", "bad-last.data"}, 4},
      {"seeding meets an empty object first", {"-o", "old.ret", "empty-then-bad.data"}, 4},
      {"k-means++ meets the fault",
       {"--init", "kmeans++", "-o", "old.ret", "empty-then-bad.data"},
       3},
      {"result file in no directory", {"-o", "none/old.ret", "sound.data"}, 3},
      {"full device", {"-o", "/dev/full", "sound.data"}, 3},
      {"more processes than objects",
       {"-o", "old.ret", "three.data"},
       4,
       "ravlek-mpi: 4 processes for 3 objects: every process needs an object of its own: "
       "three.data\n"},
  };
  for (const Case& c : cases) {
    dir.write("old.ret", "the earlier result\n");
    std::vector<std::string> arguments = {"--no-progress"};
    if (c.arguments.front() != "-k") arguments.insert(arguments.end(), {"-k", "3"});
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramResult run = runShared(dir, c.processes, arguments, c.memoryCap);
    EXPECT_EQ(dir.read("old.ret"), "the earlier result\n") << c.what;
    if (c.line != nullptr) {
      EXPECT_EQ(run.status, 2) << c.what;
      EXPECT_EQ(run.err, c.line);
      continue;
    }
    const ProgramResult single = runProgram(RAVLEK, dir.root(), arguments);
    ASSERT_NE(single.status, 0) << c.what;
    EXPECT_EQ(run.status, single.status) << c.what;
    EXPECT_EQ(run.err, replaced(single.err, "ravlek:", "ravlek-mpi:")) << c.what;
  }
}

// The tables and the summary are the single program's: the same labels and centroids, and
// the same summary but for the program, the clock, the file names and the process count.
TEST(SharedRunTables, LabelsCentroidsAndSummaryAreTheSingleProgramsForAnyNumberOfProcesses) {
  ScratchDir dir;
  dir.write("grid.data", gridDataset(1200));
  const auto outputs = [](const std::string& prefix) {
    return std::vector<std::string>{
        "-k",           "6",        "--threads",    "2",           "--no-progress", "-o",
        prefix + "ret", "--labels", prefix + "lab", "--centroids", prefix + "cen",  "--summary",
        prefix + "sum", "grid.data"};
  };
  const ProgramResult single = runProgram(RAVLEK_B, dir.root(), outputs("s."));
  ASSERT_EQ(single.status, 0) << single.err;
  const auto comparable = [](std::string summary, const std::string& program) {
    summary = std::regex_replace(summary, std::regex(R"re("(wall_seconds|clock_ticks)":[^,]*)re"),
                                 "\"$1\":N");
    summary = std::regex_replace(summary, std::regex(R"re(,"processes":[0-9]+)re"), "");
    summary = replaced(summary, "\"m.", "\"s.");
    return replaced(summary, "\"" + program + "\"", "\"ravlek-b\"");
  };
  const std::pair<uint32_t, const char*> jobs[] = {{0, nullptr}, {3, nullptr}, {4, "0"}};
  for (const auto& [processes, memoryCap] : jobs) {
    std::vector<std::string> arguments = {"--variant", "B"};
    for (const std::string& a : outputs("m.")) arguments.push_back(a);
    const ProgramResult run = runShared(dir, processes, arguments, memoryCap);
    const std::string where =
        std::to_string(processes) + " processes" + (memoryCap ? " spilled" : "");
    ASSERT_EQ(run.status, 0) << where << ": " << run.err;
    for (const char* table : {"ret", "lab", "cen"}) {
      EXPECT_EQ(dir.read(std::string("m.") + table), dir.read(std::string("s.") + table))
          << where << " " << table;
    }
    const std::string summary = dir.read("m.sum");
    EXPECT_NE(summary.find(",\"processes\":" + std::to_string(std::max(processes, 1u)) + ","),
              std::string::npos)
        << summary;
    EXPECT_EQ(comparable(summary, "ravlek-mpi"), comparable(dir.read("s.sum"), "ravlek-b"))
        << where;
  }
}

// Shards cut by ravlek-shard give the bytes of the whole dataset's run; shards that are
// not the shards of one dataset stop every process with status 2 and one line.
TEST(SharedRunShards, ShardsOfADatasetRunAsTheDatasetAndOthersAreRefused) {
  ScratchDir dir;
  dir.write("grid.data", gridDataset(900));
  const ProgramResult cut = runProgram(RAVLEK_SHARD_PROGRAM, dir.root(), {"grid.data", "3"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  const ProgramResult single = runProgram(
      RAVLEK_A, dir.root(), {"-k", "7", "--no-progress", "-o", "single.ret", "grid.data"});
  ASSERT_EQ(single.status, 0) << single.err;
  for (const char* memoryCap : {"256", "0"}) {
    std::filesystem::remove(dir.path("grid.data.ret"));
    const ProgramResult run = runShared(
        dir, 3, {"--variant", "A", "--shards", "grid.data", "-k", "7", "--no-progress"}, memoryCap);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("grid.data.ret"), dir.read("single.ret")) << memoryCap;
  }

  const std::string shard[] = {dir.read("grid.data.0"), dir.read("grid.data.1"),
                               dir.read("grid.data.2")};
  struct Case {
    const char* what;
    std::vector<std::string> shards;  // bad.0, bad.1, ...
    uint32_t processes;
    const char* line;
  };
  const Case cases[] = {
      {"missing", {shard[0], shard[1]}, 3, "ravlek-mpi: shard 2 of the 3 is missing: bad.2\n"},
      {"left over",
       {shard[0], shard[1], shard[2]},
       2,
       "ravlek-mpi: more shards than the 2 processes: bad.2\n"},
      {"out of order",
       {shard[1], shard[0]},
       2,
       "ravlek-mpi: the shard's first sample id 0 does not increase over the last of the shard "
       "before, "},
      {"dimensions differ",
       {shard[0], "1 3\n0 1 1\n99999 1 2 3 1\n"},
       2,
       "ravlek-mpi: the shard's dimension 3 is not the first shard's 2: bad.1\n"},
  };
  for (const Case& c : cases) {
    for (uint32_t r = 0; r < 3; ++r) std::filesystem::remove(dir.path("bad." + std::to_string(r)));
    for (size_t r = 0; r < c.shards.size(); ++r) dir.write("bad." + std::to_string(r), c.shards[r]);
    const ProgramResult refused = runShared(dir, c.processes, {"--shards", "bad", "-k", "7"});
    EXPECT_EQ(refused.status, 2) << c.what;
    EXPECT_EQ(refused.err.rfind(c.line, 0), 0u) << c.what << ": " << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << c.what;
    EXPECT_FALSE(dir.exists("bad.ret")) << c.what;
  }
}

}  // namespace
