// A dataset that changes while a run reads it must stop the run with a clear error: the
// passes would otherwise cluster one file and write the result of another, or mix both.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "DatasetLoad.h"
#include "ExpectFailure.h"
#include "ProgramFixtures.h"
#include "ResultWriter.h"
#include "RunProgram.h"
#include "RunVariant.h"
#include "ScratchDir.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

namespace fs = std::filesystem;

const char* const changedMessage = "dataset file changed while the run was reading it";

struct Change {
  const char* what;
  std::function<void(const ScratchDir&, const std::string&)> apply;
};

// Timestamps are coarse (a few milliseconds), so a rewrite right after the first write
// can keep the old modification time; the rewrite here is dated later, as any rewrite
// that comes a moment after is.
void rewriteAtSameSize(const ScratchDir& dir, const std::string& name) {
  std::string content = dir.read(name);
  std::replace(content.begin(), content.end(), '1', '3');
  const fs::file_time_type before = fs::last_write_time(dir.path(name));
  dir.write(name, content);
  fs::last_write_time(dir.path(name), before + std::chrono::seconds(1));
}

const Change changes[] = {
    {"truncated",
     [](const ScratchDir& dir, const std::string& name) { fs::resize_file(dir.path(name), 10); }},
    {"appended to", [](const ScratchDir& dir,
                       const std::string& name) { dir.write(name, dir.read(name) + "\n"); }},
    {"rewritten at the same size", rewriteAtSameSize},
    {"replaced by a copy of itself",
     [](const ScratchDir& dir, const std::string& name) {
       dir.write(name + ".new", dir.read(name));
       fs::rename(dir.path(name + ".new"), dir.path(name));
     }},
    {"removed", [](const ScratchDir& dir, const std::string& name) { fs::remove(dir.path(name)); }},
};

UData::Settings spillSetting(bool enabled) {
  UData::Settings settings;
  settings.spill.enabled = enabled;
  return settings;
}

void readPass(UData& reader) {
  UObject holder(0, 0, 0, 1.0);
  reader.rewind();
  while (reader.hasNext()) holder = reader.readNext(holder);
}

TEST(ChangedDataset, TheNextPassStopsWithAnError) {
  for (const bool spill : {false, true}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.what) + (spill ? ", spill file on" : ", spill file off"));
      ScratchDir dir;
      const std::string name = dir.write("set.txt", twoPairs);
      UData reader(name, spillSetting(spill));
      readPass(reader);
      change.apply(dir, "set.txt");
      expectFailure([&] { reader.rewind(); }, Failure::badInput,
                    std::string(changedMessage) + ": " + name);
    }
  }
}

// Later passes read the spill file, not the text, and a small file lies whole in the read
// buffer: only a look at the file itself sees a change during a pass.
TEST(ChangedDataset, AChangeDuringAPassStopsItAtItsEnd) {
  for (const bool spill : {false, true}) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(change.what) + (spill ? ", spill file on" : ", spill file off"));
      ScratchDir dir;
      const std::string name = dir.write("set.txt", twoPairs);
      UData reader(name, spillSetting(spill));
      readPass(reader);
      UObject holder(0, 0, 0, 1.0);
      reader.rewind();
      holder = reader.readNext(holder);
      change.apply(dir, "set.txt");
      expectFailure([&] { holder = reader.readNext(holder); }, Failure::badInput,
                    std::string(changedMessage) + ": " + name);
    }
  }
}

// Discards what it is given and applies a change once `lines` lines have been written.
class ChangeAfterLines : public std::streambuf {
 public:
  ChangeAfterLines(int lines, std::function<void()> change)
      : linesLeft(lines), change(std::move(change)) {}

 protected:
  int overflow(int c) override {
    if (c == '\n') endLine();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) {
      if (text[i] == '\n') endLine();
    }
    return count;
  }

 private:
  void endLine() {
    if (--linesLeft == 0) change();
  }

  int linesLeft;
  std::function<void()> change;
};

// Two clusters of many objects (defined below).
std::string largeDataset(uint32_t objects);

// The result writer's pass is the last one, with no rewind after it: a change during it
// would go into the result file unseen; of a large dataset the object lines are formatted
// on several threads, in chunks.

TEST(ChangedDataset, AChangeWhileTheResultIsWrittenStopsTheWriter) {
  for (const bool large : {false, true}) {
    for (const bool spill : {false, true}) {
      for (const Change& change : changes) {
        SCOPED_TRACE(std::string(change.what) + (spill ? ", spill file on" : ", spill file off") +
                     (large ? ", large" : ""));
        ScratchDir dir;
        const std::string name = dir.write("set.txt", large ? largeDataset(20000) : twoPairs);
        UData reader(name, spillSetting(spill));
        UKMeans run(2);
        loadDataset(reader, 0);
        runVariantOf(large ? 'D' : 'A').cluster(run, reader, RunSettings());
        // The header, two cluster lines and the first object's line.
        ChangeAfterLines buffer(4, [&] { change.apply(dir, "set.txt"); });
        std::ostream out(&buffer);
        expectFailure([&] { ResultWriter(run, reader, 4).write(out); }, Failure::badInput,
                      std::string(changedMessage) + ": " + name);
      }
    }
  }
}

// Two clusters of objects with two samples each, about 60 bytes per object, so that a
// pass reads the file in several buffers of 1 MB.
std::string largeDataset(uint32_t objects) {
  std::string text = std::to_string(objects) + " 2\n";
  char line[96];
  for (uint32_t i = 0; i < objects; ++i) {
    text += std::to_string(i) + " 2 1\n";
    for (uint32_t s = 0; s < 2; ++s) {
      const double x = (i % 2) * 10.0 + (i % 97) * 0.01 + s * 0.005;
      const double y = (i % 89) * 0.01;
      std::snprintf(line, sizeof line, "%u %.4f %.4f 0.5\n", 2 * i + s, x, y);
      text += line;
    }
  }
  return text;
}

// Watches the dataset for reads and applies `change` once the program has read it
// `reads` times (seeding reads the first buffer, the first pass the next ones). Gives up
// when the program closes the file first.
class ChangeAfterReads {
 public:
  ChangeAfterReads(const std::string& file, int reads, std::function<void()> change)
      : descriptor(::inotify_init1(IN_CLOEXEC)) {
    if (descriptor < 0 ||
        ::inotify_add_watch(descriptor, file.c_str(), IN_ACCESS | IN_CLOSE_NOWRITE) < 0) {
      throw std::runtime_error("inotify failed");
    }
    watcher = std::thread([this, reads, change = std::move(change)] {
      if (waitForReads(reads)) {
        change();
        applied = true;
      }
    });
  }
  ~ChangeAfterReads() {
    if (watcher.joinable()) watcher.join();
    ::close(descriptor);
  }
  // Waits for the watcher; true when the change was applied.
  bool finish() {
    watcher.join();
    return applied;
  }

 private:
  bool waitForReads(int reads) {
    alignas(inotify_event) char events[4096];
    while (reads > 0) {
      pollfd ready{descriptor, POLLIN, 0};
      if (::poll(&ready, 1, 60000) <= 0) return false;
      const ssize_t got = ::read(descriptor, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->mask & IN_CLOSE_NOWRITE) return false;
        if (event->mask & IN_ACCESS) --reads;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return true;
  }

  int descriptor;
  std::atomic<bool> applied{false};
  std::thread watcher;
};

struct ProgramCase {
  const char* what;
  const char* spill;  // RAVLEK_SPILL
  std::function<void(const ScratchDir&)> change;
  const char* message;  // a pattern for standard error
};

// The whole program, with the change coming from outside while its first pass reads.
TEST(ChangedDataset, ARunWhoseDatasetChangesEndsWithStatusTwo) {
  const uint32_t objects = 60000;
  const std::string dataset = largeDataset(objects);
  const auto truncateTo = [&](size_t size) {
    return [size](const ScratchDir& dir) { fs::resize_file(dir.path("set.txt"), size); };
  };
  const auto append = [](const ScratchDir& dir) {
    std::ofstream(dir.path("set.txt"), std::ios::app) << "0 1 1 0 0 0 1\n";
  };
  const char* const changed =
      "ravlek: dataset file changed while the run was reading it: set\\.txt\n";
  // Wherever the reader meets the change (a rewind, the end of a pass, an early end or a
  // number cut in two), the message says what happened.
  const ProgramCase cases[] = {
      {"truncated while every pass parses the text", "off", truncateTo(dataset.size() / 2),
       changed},
      {"truncated to nothing while every pass parses the text", "off", truncateTo(0), changed},
      {"truncated while the spill file is written", "on", truncateTo(dataset.size() / 2), changed},
      {"appended to while every pass parses the text", "off", append, changed},
      {"appended to while the spill file is written", "on", append, changed},
      // The reader holds the replaced file open and reads it to the end of the pass.
      {"replaced while the spill file is written", "on",
       [](const ScratchDir& dir) {
         dir.write("set.txt.new", fourPoints);
         fs::rename(dir.path("set.txt.new"), dir.path("set.txt"));
       },
       changed},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("set.txt", dataset);
    dir.write("set.txt.ret", "an earlier result\n");
    dir.write("rundm.ini", "set.txt");
    dir.write("k", "2");
    ChangeAfterReads changer(dir.path("set.txt"), 2, [&] { c.change(dir); });
    RunOptions options;
    options.environment = {std::string("RAVLEK_SPILL=") + c.spill};
    options.timeoutSeconds = 120;
    const ProgramResult run = runProgram(RAVLEK, dir.root(), {}, "", options);
    ASSERT_TRUE(changer.finish()) << "the run ended before the change: " << run.err;
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.message))) << run.err;
    EXPECT_EQ(run.out, "");
    // Not compared with EXPECT_EQ: a result of 60,000 objects would flood the report.
    EXPECT_TRUE(dir.read("set.txt.ret") == "an earlier result\n") << "the result file changed";
  }
}

}  // namespace
