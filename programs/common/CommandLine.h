#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One option of a program. A program's options are one table of these: the parser builds
// getopt_long's table from it and --help prints it, so the two never disagree.
struct OptionSpec {
  const char* name;                 // the long name without its dashes: "max-passes"
  char letter = 0;                  // the short form, or 0 for none
  const char* valueName = nullptr;  // the value's name in --help ("N"), or nullptr: a flag
  const char* help = "";            // one or more lines for --help
};

// What --help says about a program and what it accepts besides its options.
struct ProgramSpec {
  const char* name;                     // "ravlek"
  const char* operands = "";            // after "[options]" in the usage line: "[DATASET]"
  const char* description = "";         // printed after the usage line
  size_t maxOperands = 0;               // more arguments than this are refused
  std::span<const OptionSpec> options;  // --help and --version are added to every program
  const char* epilogue = "";            // printed after the options
};

// A program adopts it in three steps: a table, a program description, and a parse inside the
// process wrapper, so that a bad option ends as its one line and status 2:
//
//   const OptionSpec options[] = {{"clusters", 'k', "N", "the number of clusters"},
//                                 {"verbose", 'v', nullptr, "say more"}};
//   const ProgramSpec programSpec{"tool", "[DATASET]", "Does a thing.\n", 1, options};
//   int main(int argc, char** argv) {
//     return runReportingFailures(programSpec.name, [&] {
//       const CommandLine line(programSpec, argc, argv);
//       if (line.answeredHelpOrVersion(std::cout)) return 0;
//       const uint32_t k = line.unsignedValue("clusters", 1).value_or(3);  // checked here
//       ...
//     });
//   }
//
// A parsed command line, in GNU conventions: `--name=value`, `--name value`, unique
// prefixes of long names, `-k8`, `-k 8`, short flags grouped (`-vq`), operands anywhere,
// `--` ends the options. An unknown option, a missing or unwanted value, or an operand
// beyond the program's number is a Failure with status 2 of the form
// "unknown option '--x': try 'program --help'" (the process wrapper puts the program's
// name in front). Values are only taken apart when asked for, by the typed getters below,
// which check every occurrence of the option, so a program asks for all of them before it
// opens any file. A repeated option's last value is the one used.
class CommandLine {
 public:
  CommandLine(const ProgramSpec& program, std::span<const std::string> arguments);
  // argv as main receives it, the program's path first.
  CommandLine(const ProgramSpec& program, int argc, const char* const* argv);

  // --help and --version print their text on `out` and are true when the program should
  // end at once with status 0, doing nothing else. Either ends the parsing where it
  // stands, as in GNU programs: what follows it is not looked at, what precedes it is.
  bool answeredHelpOrVersion(std::ostream& out) const;
  // The build asks every program for its manual page and its bash completion through two
  // options that --help does not list: --print-manual-page and --print-bash-completion.
  // They are answered here as well, from the same table as --help.

  bool has(std::string_view name) const;
  // The value of the last occurrence of a valued option, if given.
  std::optional<std::string> text(std::string_view name) const;
  const std::vector<std::string>& getOperands() const { return givenOperands; }

  // Every occurrence checked by the parsers below; the last one's value.
  std::optional<uint32_t> unsignedValue(std::string_view name, uint32_t least = 0,
                                        uint32_t most = UINT32_MAX) const;
  std::optional<uint64_t> unsigned64Value(std::string_view name) const;
  std::optional<double> numberValue(std::string_view name, double least, double most) const;
  // One of `choices` by its name; the index in `choices`.
  std::optional<size_t> choiceValue(std::string_view name,
                                    std::initializer_list<const char*> choices) const;
  // A non-empty text: a file name, say.
  std::optional<std::string> nonEmptyText(std::string_view name) const;

  // The usage line, the description and the option table, as --help prints them.
  std::string usage() const;
  // "ravlek 1.0.0", or "kestrum (ravlek) 1.0.0" for the suite's other programs.
  std::string versionLine() const;
  // The manual page (man(7) markup) and the bash completion script, from the same table.
  std::string manualPage() const;
  std::string bashCompletion() const;

 private:
  struct Occurrence {
    size_t option;        // index in the program's table
    std::string spelled;  // as given, for messages: "-k" or "--clusters"
    std::string value;
  };

  void parse(std::vector<std::string> arguments);
  size_t indexOf(std::string_view name) const;
  std::vector<const Occurrence*> occurrencesOf(std::string_view name) const;
  [[noreturn]] void failUsage(const std::string& what) const;

  ProgramSpec program;  // a copy: its texts and table are static
  std::vector<Occurrence> given;
  std::vector<std::string> givenOperands;
  bool help = false;
  bool version = false;
  bool manual = false;
  bool completion = false;
};

// The value parsers the getters use, for values that come from elsewhere. `option` is how
// the message names the value's source; a bad value is a Failure with status 2:
// "expected a whole number from 1 to 4294967295, found '0': -k".
uint32_t parseUnsigned(std::string_view option, std::string_view text, uint32_t least = 0,
                       uint32_t most = UINT32_MAX);
uint64_t parseUnsigned64(std::string_view option, std::string_view text);
// A finite number from `least` to `most`, in the form strtod accepts for decimals.
double parseNumber(std::string_view option, std::string_view text, double least, double most);
size_t parseChoice(std::string_view option, std::string_view text,
                   std::initializer_list<const char*> choices);
