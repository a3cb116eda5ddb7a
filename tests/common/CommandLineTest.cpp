/*
 * Pins down how a command line is parsed against a small table of options, down to the exact text
 * of every message. Parsing settles the form only: which options and operands were given, and
 * whether a help or version request ends the reading. The values are checked later, when a typed
 * getter asks for them, so a bad number parses well and fails at the getter. Most tests run a
 * table of cases, each under a trace that prints its arguments.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ExpectFailure.h"
#include "MessageText.h"

namespace {

// A letter of 0 means the option has only its long name, and a null value name makes it a flag.
// Seed and skip share their first letter on purpose, for the ambiguous prefix case, and the line
// break in the help of init tests the alignment of continued lines.
const OptionSpec testOptions[] = {
    {"clusters", 'k', "N", "number of clusters"},
    {"init", 0, "first|kmeans++", "seeding\nsecond line"},
    {"seed", 0, "N", "seed of the draws"},
    {"skip", 's', nullptr, "skip something"},
    {"verbose", 'v', nullptr, "say more"},
    {"output", 'o', "FILE", "the output"},
};
// The 1 is the number of operands allowed: a single dataset is accepted and a second operand
// refused.
const ProgramSpec testProgram{"tool", "[DATASET]", "Does a thing.\n", 1, testOptions};

CommandLine parse(const std::vector<std::string>& arguments) {
  return CommandLine(testProgram, arguments);
}

TEST(CommandLine, ParsesTheGnuForms) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> clusters;
    bool verbose;
    std::vector<std::string> operands;
  };
  // An option left out gives no value at all, while "--clusters=" gives an empty one. A lone dash
  // is an operand, and after "--" everything is, even "-k".
  const Case cases[] = {
      {{}, std::nullopt, false, {}},
      {{"-k8"}, "8", false, {}},
      {{"-k", "8"}, "8", false, {}},
      {{"--clusters=8"}, "8", false, {}},
      {{"--clusters", "8"}, "8", false, {}},
      {{"--clu=8"}, "8", false, {}},  // a unique prefix of a long name
      {{"-vk8"}, "8", true, {}},      // flags grouped before a valued letter
      {{"data", "-k", "3", "--verbose"}, "3", true, {"data"}},
      {{"-k", "3", "-k", "4"}, "4", false, {}},  // the last one counts
      {{"-k", "-v"}, "-v", false, {}},           // a value may start with a dash
      {{"--clusters="}, "", false, {}},
      {{"--", "-k"}, std::nullopt, false, {"-k"}},
      {{"-"}, std::nullopt, false, {"-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.text("clusters"), c.clusters);
    EXPECT_EQ(line.has("verbose"), c.verbose);
    EXPECT_EQ(line.getOperands(), c.operands);
    std::ostringstream answer;
    // Without a help or version request the call must return false and write nothing, so that a
    // program can go on with its work.
    EXPECT_FALSE(line.answeredHelpOrVersion(answer));
    EXPECT_EQ(answer.str(), "");
  }
}

TEST(CommandLine, RefusesWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  // Arguments are read from left to right, so an unknown option before "--help" still fails. After
  // "--" the word "--help" is an ordinary operand, here one too many. The message names the option
  // without its "=3", names the single letter at fault in a group such as "-vx", and shows an
  // unprintable character as a question mark.
  const Case cases[] = {
      {{"--x"}, "unknown option '--x': try 'tool --help'"},
      {{"--x=3"}, "unknown option '--x': try 'tool --help'"},
      {{"-x"}, "unknown option '-x': try 'tool --help'"},
      {{"-vx"}, "unknown option '-x': try 'tool --help'"},
      {{"-k3", "--x", "--help"}, "unknown option '--x': try 'tool --help'"},
      {{"--s"}, "ambiguous option '--s' (did you mean --seed or --skip?): try 'tool --help'"},
      {{"a", "b"}, "unexpected argument 'b': try 'tool --help'"},
      {{"a", "--", "--help"}, "unexpected argument '--help': try 'tool --help'"},
      {{"-k"}, "option '-k' needs a value: try 'tool --help'"},
      {{"--clusters"}, "option '--clusters' needs a value: try 'tool --help'"},
      {{"--verbose=1"}, "option '--verbose' takes no value: try 'tool --help'"},
      {{"--\x01"}, "unknown option '--?': try 'tool --help'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    try {
      parse(c.arguments);
      // Reached only if parsing threw nothing, which would otherwise let the case pass unnoticed.
      ADD_FAILURE() << "parsed";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.getStatus(), 2);
      // The message is wrapped in a string so that the texts are compared; two char pointers would
      // be compared by address.
      EXPECT_EQ(std::string(failure.what()), c.message);
    }
  }
  // The parser starts afresh after a failure in the middle of a group of letters.
  EXPECT_EQ(parse({"-k8"}).unsignedValue("clusters"), 8u);
}

TEST(CommandLine, HelpAndVersionAnswerWhateverFollows) {
  // Reading stops at the help request, so the unknown option and the surplus operands after it do
  // no harm. The value 0 for -k passes because its range is not checked while parsing, and "--he"
  // is a unique prefix of "--help".
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--help"}, {"--help", "--x", "a", "b"}, {"-k", "0", "--he"}, {"a", "--help"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const CommandLine line = parse(arguments);
    std::ostringstream out;
    EXPECT_TRUE(line.answeredHelpOrVersion(out));
    EXPECT_EQ(out.str(), line.usage());
  }
  std::ostringstream out;
  EXPECT_TRUE(parse({"--version", "--x"}).answeredHelpOrVersion(out));
  EXPECT_EQ(out.str(), std::string("tool (ravlek) ") + RAVLEK_VERSION + "\n");
  // A program that bears the suite's own name is not followed by the suite in brackets: "ravlek"
  // and the version, not "ravlek (ravlek)". The line itself has no line break; the answer above
  // adds one.
  const ProgramSpec suite{"ravlek", "", "", 0, {}};
  EXPECT_EQ(CommandLine(suite, std::vector<std::string>{}).versionLine(),
            std::string("ravlek ") + RAVLEK_VERSION);
  std::ostringstream none;
  EXPECT_FALSE(parse({"-k3"}).answeredHelpOrVersion(none));
  EXPECT_EQ(none.str(), "");
}

// The help texts start two spaces after the longest left part: "--init first|kmeans++" with its
// indent of 6 takes 27 characters, so they all begin after 29. Options without a letter keep its
// space blank, and help and version are listed though the table does not hold them.
TEST(CommandLine, HelpListsTheTable) {
  EXPECT_EQ(parse({}).usage(),
            "Usage: tool [options] [DATASET]\n"
            "\n"
            "Does a thing.\n"
            "\n"
            "Options:\n"
            "  -k, --clusters N           number of clusters\n"
            "      --init first|kmeans++  seeding\n"
            "                             second line\n"
            "      --seed N               seed of the draws\n"
            "  -s, --skip                 skip something\n"
            "  -v, --verbose              say more\n"
            "  -o, --output FILE          the output\n"
            "      --help                 print this help and exit\n"
            "      --version              print the version and exit\n");
}

TEST(CommandLine, TypedValuesAreCheckedWithTheOptionAndTheValue) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;  // nullptr: accepted
  };
  // The upper limits are the largest 32-bit and 64-bit unsigned values, each tried together with
  // the next number up. Leading zeros are accepted, but signs, spaces, fractions and hexadecimal
  // are not. The message ends with the option as it was typed, -k or --clusters.
  const Case cases[] = {
      {{"-k", "4294967295"}, nullptr},
      {{"-k", "007"}, nullptr},
      {{"-k", "0"}, "expected a whole number from 1 to 4294967295, found '0': -k"},
      {{"-k", "-1"}, "expected a whole number from 1 to 4294967295, found '-1': -k"},
      {{"-k", "3.5"}, "expected a whole number from 1 to 4294967295, found '3.5': -k"},
      {{"-k", "99999999999"},
       "expected a whole number from 1 to 4294967295, found '99999999999': -k"},
      {{"-k", "4294967296"},
       "expected a whole number from 1 to 4294967295, found '4294967296': -k"},
      {{"-k", ""}, "expected a whole number from 1 to 4294967295, found '': -k"},
      {{"-k", " 3"}, "expected a whole number from 1 to 4294967295, found ' 3': -k"},
      {{"-k", "+3"}, "expected a whole number from 1 to 4294967295, found '+3': -k"},
      {{"-k", "0x10"}, "expected a whole number from 1 to 4294967295, found '0x10': -k"},
      {{"--clusters=0"}, "expected a whole number from 1 to 4294967295, found '0': --clusters"},
      // Every occurrence is checked, not just the one that counts.
      {{"-k", "x", "-k", "3"}, "expected a whole number from 1 to 4294967295, found 'x': -k"},
      {{"--seed", "18446744073709551615"}, nullptr},
      {{"--seed", "18446744073709551616"},
       "expected a whole number from 0 to 18446744073709551615, found '18446744073709551616': "
       "--seed"},
      {{"--seed", "x"},
       "expected a whole number from 0 to 18446744073709551615, found 'x': --seed"},
      {{"--init", "first"}, nullptr},
      {{"--init", "kmeans++"}, nullptr},
      {{"--init", "kmeans"}, "expected first or kmeans++, found 'kmeans': --init"},
      {{"--init", "First"}, "expected first or kmeans++, found 'First': --init"},
      {{"-o", "a\tb"}, nullptr},
      {{"-o", ""}, "expected a name, found '': -o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // Outside the try block, since every case here has a valid form; a failure at this point would
    // be one of parsing, not of a value.
    const CommandLine line = parse(c.arguments);
    try {
      // All four getters run for each case. Options that were not given must pass without a
      // failure, so only the option under test can throw. The 1 is the lowest number of clusters
      // allowed; the seed has no such bound and starts at 0.
      line.unsignedValue("clusters", 1);
      line.unsigned64Value("seed");
      line.choiceValue("init", {"first", "kmeans++"});
      line.nonEmptyText("output");
      // Reached only when every getter accepted its value, so the case must expect no message.
      EXPECT_EQ(c.message, nullptr);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.getStatus(), 2);
      EXPECT_EQ(std::string(failure.what()), c.message != nullptr ? c.message : "(accepted)");
    }
  }
  const CommandLine line =
      parse({"-k", "4294967295", "--seed", "18446744073709551615", "--init", "kmeans++"});
  EXPECT_EQ(line.unsignedValue("clusters", 1), 4294967295u);
  EXPECT_EQ(line.unsigned64Value("seed"), 18446744073709551615u);
  // A choice comes back as its position in the list, so kmeans++, the second, is 1.
  EXPECT_EQ(line.choiceValue("init", {"first", "kmeans++"}), 1u);
  // An option that was not given yields no choice, whatever the list holds.
  EXPECT_EQ(line.choiceValue("output", {"a"}), std::nullopt);
}

TEST(CommandLine, OtherValueParsers) {
  EXPECT_EQ(parseNumber("--spread", "0.25", 0, 1), 0.25);
  EXPECT_EQ(parseNumber("--spread", "1e-3", 0, 1), 1e-3);
  // nan needs a refusal of its own, as comparisons with the bounds are false for it; 1e400 is too
  // large for a double, and 0.5x has a valid number followed by a leftover character.
  for (const char* bad : {"nan", "inf", "1e400", "-0.1", "1.5", "", "0.5x"}) {
    expectFailure([&] { parseNumber("--spread", bad, 0, 1); }, 2,
                  std::string("expected a number from 0 to 1, found '") + bad + "': --spread");
  }
  EXPECT_EQ(parseChoice("--model", "c", {"a", "b", "c"}), 2u);
  expectFailure(
      [] {
        parseChoice("--model", "d", {"a", "b", "c"});
      },
      2, "expected one of a, b or c, found 'd': --model");
  // The tab and the byte above ASCII each become one question mark, so the length stays the same.
  EXPECT_EQ(printableText("a\tb\xff"), "a?b?");
}

}  // namespace
