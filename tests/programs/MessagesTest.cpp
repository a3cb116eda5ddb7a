/*
 * Checks the words the programs print for people: help texts, messages for mistyped options and
 * wrong files, and the manual pages and shell completions that must agree with the help. Programs
 * are run in a scratch directory and their streams compared with literal texts. The last test
 * takes the option names out of the live help output and looks each one up in the documentation
 * under DOCS_DIR, so an option added to a program fails here until both documents have it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramFixtures.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

TEST(Messages, EverySingleRunHelpNamesItsVariant) {
  // The batch program shares the text of ravlek-a because both cluster at sample level.
  const std::pair<const char*, const char*> programs[] = {
      {RAVLEK, "Runs variant D, expected points"},
      {RAVLEK_A, "Runs variant A, sample level"},
      {RAVLEK_B, "Runs variant B, object level"},
      {RAVLEK_C, "Runs variant C, pruned"},
      {RAVLEK_E, "Runs variant E, expected distance without pruning"},
      {RAVLEK_BATCH, "Runs variant A, sample level"},
  };
  ScratchDir dir;
  for (const auto& [program, variant] : programs) {
    SCOPED_TRACE(program);
    const ProgramResult run = runProgram(program, dir.root(), {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(variant), std::string::npos) << run.out;
  }
}

TEST(Messages, AMistypedOptionGetsTheNearestName) {
  struct Case {
    const char* program;
    const char* option;
    const char* message;
  };
  // The message quotes the option without its value: --skip-incompelte=1 is reported without the
  // =1.
  const Case cases[] = {
      {RAVLEK, "--lables",
       "ravlek: unknown option '--lables' (did you mean --labels?): try "
       "'ravlek --help'\n"},
      {RAVLEK_GEN, "--skip-incompelte=1",
       "ravlek-gen: unknown option '--skip-incompelte' (did you mean --skip-incomplete?): try "
       "'ravlek-gen --help'\n"},
      {KESTRUM, "--measure", nullptr},  // a prefix: accepted
      {RAVLEK, "--zebra", "ravlek: unknown option '--zebra': try 'ravlek --help'\n"},
      // A prefix of several names: -o was meant, or one of them.
      {RAVLEK, "--o",
       "ravlek: ambiguous option '--o' (did you mean --output or --object-column?): try "
       "'ravlek --help'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ScratchDir dir;
    const ProgramResult run = runProgram(c.program, dir.root(), {c.option});
    // An accepted prefix may still end in another error, as no files are given here, so the status
    // is left unchecked.
    if (c.message == nullptr) {
      EXPECT_EQ(run.err.find("unknown option"), std::string::npos);
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message);
  }
}

TEST(Messages, KestrumNamesADatasetGivenAsAResultFile) {
  ScratchDir dir;
  dir.write("set.txt", twoPairs);
  // This run makes set.txt.ret, so the result files in the next call exist and the dataset in the
  // middle is what gets refused.
  ASSERT_EQ(runProgram(RAVLEK, dir.root(), {"set.txt", "-k", "2"}).status, 0);
  const ProgramResult run =
      runProgram(KESTRUM, dir.root(), {"set.txt.ret", "set.txt", "set.txt.ret"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "kestrum: not a result file: it begins as a dataset does (object count, dimension), "
            "not with a result's 4 header numbers: set.txt\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace

namespace {

std::string fileText(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so a missing page shows up as failed
  // searches in the caller.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The long options --help lists: "  -k, --clusters N" and "      --init first|kmeans++".
std::vector<std::string> helpOptions(const std::string& help) {
  std::vector<std::string> names;
  // The first alternative takes rows without a short option, where two dashes follow five or six
  // spaces, as in "      --init", and captures in group 1. The second takes "  -k, --clusters" and
  // captures in group 2. The anchor keeps options mentioned inside a description out of the list.
  const std::regex row("^  (?:-., )?    ?--([a-z0-9-]+)|^  -., --([a-z0-9-]+)");
  std::istringstream lines(help);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, match, row)) {
      names.push_back(match[1].matched ? match[1].str() : match[2].str());
    }
  }
  return names;
}

TEST(Messages, ManualPagesAndCompletionsListEveryOptionOfHelp) {
  const std::pair<const char*, const char*> programs[] = {
      {RAVLEK, "ravlek"},     {RAVLEK_A, "ravlek-a"},         {RAVLEK_B, "ravlek-b"},
      {RAVLEK_C, "ravlek-c"}, {RAVLEK_BATCH, "ravlek-batch"}, {KESTRUM, "kestrum"},
      {RAVLEK_E, "ravlek-e"}, {RAVLEK_GEN, "ravlek-gen"},
  };
  ScratchDir dir;
  for (const auto& [program, name] : programs) {
    SCOPED_TRACE(name);
    const std::vector<std::string> options =
        helpOptions(runProgram(program, dir.root(), {"--help"}).out);
    // Without this check a help layout the pattern no longer fits would give an empty list, and
    // the loop below would pass without testing anything.
    ASSERT_GE(options.size(), 2u);  // --help and --version at least
    const std::string manual = fileText(std::string(DOCS_DIR) + "/man/man1/" + name + ".1");
    const std::string completion =
        fileText(std::string(DOCS_DIR) + "/bash-completion/completions/" + name);
    EXPECT_NE(manual.find(std::string(".TH ")), std::string::npos);
    for (const std::string& option : options) {
      // Manual pages write a hyphen as \-, so max-passes is looked up as \-\-max\-passes between
      // the bold and roman font marks.
      std::string escaped = "\\-\\-";
      for (const char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(manual.find("\\fB" + escaped + "\\fR"), std::string::npos) << option;
      // The quote or blank on both sides keeps a name from being found inside a longer one. Names
      // hold letters, digits and hyphens, so they need no escaping in the pattern.
      EXPECT_TRUE(std::regex_search(completion, std::regex("[\" ]--" + option + "[\" ]")))
          << option;
    }
  }
}

}  // namespace
