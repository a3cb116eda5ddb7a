#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "DistinctOutputs.h"
#include "ExpectFailure.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// Names are compared by the file they lead to, or, for a file that does not exist yet, by
// where it would be created; the working directory is the scratch directory.
TEST(DistinctOutputs, FindsAnOutputThatLeadsToAnInput) {
  ScratchDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.root());
  dir.write("in.txt", "data");
  fs::create_directory(dir.root() / "sub");
  fs::create_symlink("../in.txt", dir.root() / "sub/up");  // relative to its directory
  fs::create_symlink("sub/up", dir.root() / "chain");      // a link to a link
  fs::create_hard_link(dir.root() / "in.txt", dir.root() / "hard");
  fs::create_symlink("later.txt", dir.root() / "dangling");  // to a file not there yet
  fs::create_symlink(".", dir.root() / "here");              // a directory link on the way
  struct Case {
    const char* input;
    const char* output;
    bool clash;
  };
  const Case cases[] = {
      {"in.txt", "in.txt", true},
      {"in.txt", "./sub/../in.txt", true},
      {"in.txt", "sub/up", true},
      {"in.txt", "chain", true},
      {"in.txt", "hard", true},
      {"later.txt", "dangling", true},
      {"later.txt", "here/later.txt", true},
      {"in.txt", "in.txt.ret", false},
      {"absent", "absent.ret", false},
      {"", "in.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " against " + c.output);
    const auto check = [&] {
      requireOutputsDistinct({{c.input, "the dataset"}},
                             {{"x.ret", "the run list"}, {c.output, "the result file"}});
    };
    if (c.clash) {
      expectFailure(check, 2,
                    std::string("the result file would overwrite the dataset: ") + c.output +
                        " is " + c.input);
    } else {
      EXPECT_NO_THROW(check());
    }
  }
  fs::current_path(before);
}

}  // namespace
