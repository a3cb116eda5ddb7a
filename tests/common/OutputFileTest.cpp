#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ExpectFailure.h"
#include "Failure.h"
#include "OutputFile.h"
#include "PosixChecksum.h"
#include "ScratchDir.h"

namespace {

template <typename Number>
void appendNumber(std::string& text, Number value) {
  char digits[32];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

TEST(OutputFile, KeepsEveryByteAcrossManyBufferFills) {
  ScratchDir dir;
  std::string expected;
  {
    OutputFile file(dir.path("out"));
    const std::string block(3 << 19, 'b');  // longer than the buffer
    for (uint32_t i = 0; i < 400000; ++i) {
      const float f = static_cast<float>(i) * 1.1e-7f - 0.3f;
      const double p = 1.0 / (i + 3);
      file.putNumber(i);
      file.putNumber(f);
      file.putNumber(p);
      file.put(' ');
      appendNumber(expected, i);
      appendNumber(expected, f);
      appendNumber(expected, p);
      expected += ' ';
      if (i % 100000 == 0) {
        file.put(block);
        expected += block;
      }
    }
    file.close();
  }
  ASSERT_GT(expected.size(), size_t{3} << 20);
  EXPECT_TRUE(dir.read("out") == expected);
}

// Long texts go out without the buffer, and what is written is sent to the disk window by
// window as it comes: the file and its checksum still hold every byte in order.
TEST(OutputFile, LongTextsBesideShortOnesKeepTheirOrderAndChecksum) {
  ScratchDir dir;
  std::string expected;
  PosixChecksum checksum;
  {
    OutputFile file(dir.path("out"));
    file.keepChecksum();
    for (uint32_t i = 0; i < 300; ++i) {
      // Pieces just below, at and above the length written directly, and short ones
      // between them that a direct write must not overtake.
      const std::string piece((64 << 10) - 1 + i % 3, static_cast<char>('a' + i % 26));
      file.put(piece);
      file.putNumber(i);
      file.put('\n');
      expected += piece;
      appendNumber(expected, i);
      expected += '\n';
    }
    file.close();
    checksum = file.getChecksum();
  }
  ASSERT_GT(expected.size(), size_t{16} << 20);
  EXPECT_TRUE(dir.read("out") == expected);
  PosixChecksum whole;
  whole.add(expected.data(), expected.size());
  EXPECT_EQ(checksum.getByteCount(), whole.getByteCount());
  EXPECT_EQ(checksum.value(), whole.value());
}

TEST(OutputFile, FailsWithStatusThreeNamingTheFile) {
  ScratchDir dir;
  expectFailure([&] { OutputFile file(dir.path("no/such/dir")); }, Failure::cannotWrite,
                "cannot create: No such file or directory: /no/such/dir", dir.root().string());
  std::filesystem::create_directory(dir.root() / "directory");
  expectFailure([&] { OutputFile file(dir.path("directory"), "the result file"); },
                Failure::cannotWrite, "cannot create the result file: Is a directory: /directory",
                dir.root().string());
  // A device or a FIFO is neither written to nor waited on nor replaced.
  expectFailure([&] { OutputFile full("/dev/full"); }, Failure::cannotWrite,
                "cannot create: not a regular file: /dev/full");
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
  expectFailure([&] { OutputFile fifo(dir.path("fifo")); }, Failure::cannotWrite,
                "cannot create: not a regular file: /fifo", dir.root().string());
  // The rename would replace a looping link by a file.
  std::filesystem::create_symlink("loop", dir.root() / "loop");
  expectFailure([&] { OutputFile loop(dir.path("loop")); }, Failure::cannotWrite,
                "cannot create: Too many levels of symbolic links: /loop", dir.root().string());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.root() / "loop"));
}

// Names of the directory's entries.
std::vector<std::string> entries(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.root())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The target keeps its earlier content until close() puts the whole new one in place; a
// file given up on leaves nothing behind.
TEST(OutputFile, ReplacesTheTargetOnlyWhenComplete) {
  ScratchDir dir;
  dir.write("out", "earlier\n");
  {
    OutputFile file(dir.path("out"));
    file.put("new content\n");
    file.stream() << 42 << '\n';
    EXPECT_EQ(dir.read("out"), "earlier\n");
    EXPECT_EQ(entries(dir).size(), 2u) << "a temporary file beside the target";
    file.close();
  }
  EXPECT_EQ(dir.read("out"), "new content\n42\n");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"out"});
  {
    OutputFile abandoned(dir.path("out"));
    abandoned.put("never kept");
  }
  EXPECT_EQ(dir.read("out"), "new content\n42\n");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"out"});
}

// A target that is a link keeps working: the file it leads to is replaced, the link stays.
TEST(OutputFile, FollowsALinkToItsFile) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.root() / "real");
  dir.write("real/result", "old");
  std::filesystem::create_symlink("real/result", dir.root() / "link");
  OutputFile file(dir.path("link"));
  file.put("new");
  file.close();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.root() / "link"));
  EXPECT_EQ(dir.read("real/result"), "new");
  // A link to a file that does not exist yet creates it.
  std::filesystem::create_symlink("real/later", dir.root() / "dangling");
  OutputFile later(dir.path("dangling"));
  later.put("made");
  later.close();
  EXPECT_EQ(dir.read("real/later"), "made");
}

// A name as long as a directory entry may be still gets a temporary file beside it.
TEST(OutputFile, WritesATargetWithTheLongestName) {
  ScratchDir dir;
  const std::string name(NAME_MAX, 'n');
  OutputFile file(dir.path(name));
  file.put("long");
  file.close();
  EXPECT_EQ(dir.read(name), "long");
  EXPECT_EQ(entries(dir), std::vector<std::string>{name});
}

// A signal the program was started with ignored (SIGHUP under nohup) stays ignored while
// an output is written.
TEST(OutputFile, ASignalIgnoredBeforeStaysIgnored) {
  ScratchDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGHUP, SIG_IGN);
    OutputFile file(dir.path("out"));
    file.put("whole");
    ::kill(::getpid(), SIGHUP);
    file.close();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(dir.read("out"), "whole");
}

// SIGTERM while the file is written: the temporary file goes, the earlier file stays.
TEST(OutputFile, ASignalRemovesTheTemporaryFile) {
  ScratchDir dir;
  dir.write("out", "earlier");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OutputFile file(dir.path("out"));
    file.put("half");
    ::kill(::getpid(), SIGTERM);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(dir.read("out"), "earlier");
  EXPECT_EQ(entries(dir), std::vector<std::string>{"out"});
}

}  // namespace

namespace {

// Outputs made, written, put in place and given up on, without end, on two threads, and a
// third thread that only waits, so that a signal may be handled on any of them at any
// step of any output.
[[noreturn]] void makeOutputsForEver(const ScratchDir& dir) {
  const auto makeOutputs = [&](const std::string& name) {
    for (uint64_t i = 0;; ++i) {
      OutputFile file(dir.path(name));
      file.put("content");
      if (i % 3 != 0) file.close();
    }
  };
  std::thread first(makeOutputs, "a");
  std::thread second(makeOutputs, "b");
  std::thread idle([] {
    for (;;) ::pause();
  });
  first.join();
  ::_exit(1);
}

// A SIGTERM at any moment of making outputs leaves no temporary file: the handler knows
// every temporary file from before it exists, and slots are never shared between threads.
TEST(OutputFile, ASignalAtAnyStepLeavesNoTemporaryFile) {
  ScratchDir dir;
  std::mt19937 random(7);
  const int attempts = 200;
  int leftBehind = 0;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) makeOutputsForEver(dir);
    std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 2500));
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "attempt " << attempt;
    for (const std::string& name : entries(dir)) {
      if (name.front() != '.') continue;
      ++leftBehind;
      ADD_FAILURE() << "attempt " << attempt << " left " << name;
      std::filesystem::remove(dir.root() / name);
    }
  }
  EXPECT_EQ(leftBehind, 0);
}

// A file that a killed run left is removed by the next run writing the same target; one
// that a live process holds, or one too new to have been locked, and those of other
// targets, are kept.
TEST(OutputFile, RemovesTheTemporaryFilesOfKilledRunsOnly) {
  ScratchDir dir;
  const std::string stale = dir.write(".out.tmp-AAAAAA", "a killed run's");
  dir.write(".out.tmp-BBBBBB", "a live run's");
  const int held = ::open(dir.path(".out.tmp-BBBBBB").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  dir.write(".out.tmp-CCCCCC", "");
  ::chmod(dir.path(".out.tmp-CCCCCC").c_str(), 0);  // made, not yet locked
  dir.write(".other.tmp-DDDDDD", "another target's");
  dir.write(".out.tmp-EEEEEEE", "not of this pattern");
  {
    OutputFile file(dir.path("out"));
    file.put("new");
    file.close();
  }
  EXPECT_EQ(dir.read("out"), "new");
  EXPECT_EQ(entries(dir), (std::vector<std::string>{".other.tmp-DDDDDD", ".out.tmp-BBBBBB",
                                                    ".out.tmp-CCCCCC", ".out.tmp-EEEEEEE", "out"}));
  ::close(held);
  // A live writer's temporary file is held until its rename.
  OutputFile live(dir.path("out"));
  OutputFile other(dir.path("out"));
  other.put("second");
  other.close();
  live.put("first");
  live.close();
  EXPECT_EQ(dir.read("out"), "first");
}

}  // namespace
