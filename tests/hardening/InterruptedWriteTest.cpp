// A failure, a signal or a second writer while an output is written: the earlier file stays
// as it was until the new one is complete, so a reader sees the old file or the new one,
// never a mix, and no temporary file is left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FaultTable.h"
#include "ProgramFixtures.h"
#include "RunProgram.h"

namespace {

namespace fs = std::filesystem;

TEST(InterruptedWrite, AnOutputThatFailsLeavesTheEarlierFile) {
  RunOptions tinyFiles;
  tinyFiles.fileSizeLimit = 50;
  RunOptions unprivileged;
  unprivileged.unprivileged = true;
  std::vector<FaultCase> cases = {
      {"ravlek, a result beyond the file size limit",
       RAVLEK,
       {},
       [](const ScratchDir& dir) {
         dir.write("set.txt", twoPairs);
         dir.write("rundm.ini", "set.txt");
         dir.write("k", "2");
         dir.write("set.txt.ret", "an earlier result\n");
       },
       3,
       "ravlek: cannot write the result file: File too large: set.txt.ret\n",
       {},
       tinyFiles},
      {"ravlek-gen, a radius that takes coordinates beyond float range",
       RAVLEK_GEN,
       {"--synthetic", "--radius", "1e39"},
       [](const ScratchDir& dir) {
         for (const char* name : {"synthetic.data", "synthetic.real", "synthetic.rand"}) {
           dir.write(name, std::string("earlier ") + name + "\n");
         }
       },
       2,
       "ravlek-gen: a drawn coordinate lies beyond the range of a 32-bit float (radius too "
       "large?): object 0, column 'x1'\n"},
  };
  // Replacing the file by a rename needs no write permission on it; a result made
  // read-only is refused all the same.
  if (unprivilegedRunsPossible()) {
    cases.push_back({"ravlek-b, a result made read-only",
                     RAVLEK_B,
                     {},
                     [](const ScratchDir& dir) {
                       fs::permissions(dir.root(), fs::perms::all);
                       dir.write("set.txt", twoPairs);
                       dir.write("rundm.ini", "set.txt");
                       dir.write("k", "2");
                       dir.write("set.txt.ret", "a kept result\n");
                       fs::permissions(dir.root() / "set.txt.ret",
                                       fs::perms::owner_read | fs::perms::others_read);
                       for (const char* name : {"set.txt", "rundm.ini", "k"}) {
                         fs::permissions(dir.root() / name, fs::perms::all);
                       }
                     },
                     3,
                     "ravlek-b: cannot create the result file: Permission denied: set.txt.ret\n",
                     {},
                     unprivileged});
  }
  for (const FaultCase& c : cases) expectFaultChangesNothing(c);
}

// What happens to the entries of a directory, in order: "write .x.tmp-abc", "rename x".
std::vector<std::string> directoryEvents(int watch) {
  std::vector<std::string> events;
  alignas(inotify_event) char buffer[1 << 16];
  for (;;) {
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) return events;
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len > 0 ? event->name : "";
      if (event->mask & IN_MODIFY) events.push_back("write " + name);
      if (event->mask & IN_MOVED_TO) events.push_back("rename " + name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// A run's outputs land together: every one is written before the first is renamed into
// place, and the result file comes last, so that a kill at any moment leaves a new result
// file only beside its own tables.
TEST(InterruptedWrite, TheTablesLandBeforeTheResultFile) {
  ScratchDir dir;
  dir.write("set.txt", twoPairs);
  dir.write("rundm.ini", "set.txt");
  dir.write("k", "2");
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.root().c_str(), IN_MODIFY | IN_MOVED_TO), 0);
  const ProgramResult run =
      runProgram(RAVLEK, dir.root(), {"--labels", "set.lab", "--centroids", "set.cen"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> events = directoryEvents(watch);
  ::close(watch);
  std::vector<std::string> renames;
  size_t lastWrite = 0, firstRename = events.size();
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].starts_with("write ")) lastWrite = i;
    if (events[i].starts_with("rename ")) {
      renames.push_back(events[i]);
      firstRename = std::min(firstRename, i);
    }
  }
  EXPECT_EQ(renames,
            (std::vector<std::string>{"rename set.lab", "rename set.cen", "rename set.txt.ret"}));
  EXPECT_LT(lastWrite, firstRename) << testing::PrintToString(events);
}

// 200 000 objects of two samples: a run of a few tenths of a second that writes 9 MB.
std::string mediumDataset() {
  const uint32_t objects = 200000;
  std::string text = std::to_string(objects) + " 2\n";
  for (uint32_t i = 0; i < objects; ++i) {
    text += std::to_string(i) + " 2 1 " + std::to_string(2 * i) + ' ' + std::to_string(i % 7) +
            ' ' + std::to_string(i % 5) + " 0.5 " + std::to_string(2 * i + 1) + ' ' +
            std::to_string(i % 3) + ' ' + std::to_string(i % 11) + " 0.5\n";
  }
  return text;
}

// Starts `program` in `directory` with its console lines discarded.
pid_t start(const char* program, const fs::path& directory) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

int waitFor(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// Entries of the directory that the run did not start with: temporary files left behind.
std::vector<std::string> strayEntries(const ScratchDir& dir) {
  std::vector<std::string> stray;
  for (const auto& entry : fs::directory_iterator(dir.root())) {
    const std::string name = entry.path().filename().string();
    if (name != "set.txt" && name != "set.txt.ret" && name != "rundm.ini" && name != "k") {
      stray.push_back(name);
    }
  }
  return stray;
}

class InterruptedRun : public testing::Test {
 protected:
  void SetUp() override {
    dir.write("set.txt", mediumDataset());
    dir.write("rundm.ini", "set.txt");
    dir.write("k", "3");
    // The shorter of two runs, so that a first run slowed by a cold cache does not put
    // every signal after the end of the runs that follow.
    for (int run = 0; run < 2; ++run) {
      const auto begin = std::chrono::steady_clock::now();
      ASSERT_EQ(waitFor(start(RAVLEK, dir.root())), 0);
      const auto taken = std::chrono::steady_clock::now() - begin;
      if (run == 0 || taken < runTime) runTime = taken;
    }
    complete = dir.read("set.txt.ret");
    ASSERT_EQ(waitFor(start(RAVLEK_A, dir.root())), 0);
    completeOfA = dir.read("set.txt.ret");
    ASSERT_NE(completeOfA, complete);
  }

  ScratchDir dir;
  std::chrono::steady_clock::duration runTime{};
  std::string complete;     // the result of ravlek
  std::string completeOfA;  // the result of ravlek-a
};

// SIGTERM at moments spread over the last three quarters of a run, up to where the result
// is written: each time the result file holds the earlier content or the whole new one.
TEST_F(InterruptedRun, ASignalLeavesTheOldResultOrTheWholeNewOne) {
  const std::string earlier = "an earlier result\n";
  const int attempts = 12;
  int interrupted = 0;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    dir.write("set.txt.ret", earlier);
    const pid_t child = start(RAVLEK, dir.root());
    std::this_thread::sleep_for(runTime / 4 + runTime * 3 * attempt / (attempts * 4));
    ::kill(child, SIGTERM);
    const int status = waitFor(child);
    const std::string result = dir.read("set.txt.ret");
    if (WIFSIGNALED(status)) {
      ++interrupted;
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      EXPECT_TRUE(result == earlier || result == complete)
          << "attempt " << attempt << ": a result of " << result.size() << " bytes";
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_TRUE(result == complete);
    }
    EXPECT_EQ(strayEntries(dir), std::vector<std::string>{}) << "attempt " << attempt;
  }
  EXPECT_GT(interrupted, 0) << "no attempt stopped the run";
}

// SIGKILL cannot be handled: a killed run leaves its temporary file, and the next run that
// writes the same result removes it, so that kills in a row leave one at most.
TEST_F(InterruptedRun, TheNextRunRemovesWhatAKillLeft) {
  bool leftOne = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const pid_t child = start(RAVLEK, dir.root());
    std::this_thread::sleep_for(runTime / 2);
    ::kill(child, SIGKILL);
    waitFor(child);
    const size_t stray = strayEntries(dir).size();
    EXPECT_LE(stray, 1u) << "attempt " << attempt;
    leftOne = leftOne || stray == 1;
  }
  ASSERT_TRUE(leftOne) << "no kill left a temporary file";
  ASSERT_EQ(waitFor(start(RAVLEK, dir.root())), 0);
  EXPECT_EQ(strayEntries(dir), std::vector<std::string>{});
  EXPECT_TRUE(dir.read("set.txt.ret") == complete);
}

// Two runs writing one result at once: the one to finish last leaves its complete file,
// never a mix of both.
TEST_F(InterruptedRun, ConcurrentWritersLeaveOneCompleteResult) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    dir.write("set.txt.ret", "an earlier result\n");
    const pid_t first = start(RAVLEK, dir.root());
    const pid_t second = start(RAVLEK_A, dir.root());
    EXPECT_EQ(waitFor(first), 0);
    EXPECT_EQ(waitFor(second), 0);
    const std::string result = dir.read("set.txt.ret");
    EXPECT_TRUE(result == complete || result == completeOfA)
        << "attempt " << attempt << ": a result of " << result.size() << " bytes";
    EXPECT_EQ(strayEntries(dir), std::vector<std::string>{}) << "attempt " << attempt;
  }
}

}  // namespace
