/*
 * Checks a program's arguments against its option table and generates the help, version line,
 * manual page and bash completion from the same table. The constructor parses at once: it records
 * each option with its value still as text, then the operands, and throws a Failure on a usage
 * error. The typed getters convert the text when the program asks, so a malformed number surfaces
 * only there. A program calls answeredHelpOrVersion() before the getters, because parsing stops at
 * an option that asks for such a text.
 */
#include "CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "Failure.h"
#include "MessageText.h"

// RAVLEK_SUITE and RAVLEK_VERSION come from the build: the project's name and version.
#ifndef RAVLEK_SUITE
#error "RAVLEK_SUITE must name the suite"
#endif
#ifndef RAVLEK_VERSION
#error "RAVLEK_VERSION must give the suite's version"
#endif

namespace {

// getopt_long's values for the options of a program's table start past every character,
// so that they never meet a short letter; --help and --version follow the table.
constexpr int firstOptionValue = 256;

[[noreturn]] void failValue(std::string_view option, const std::string& expected,
                            std::string_view text) {
  throw Failure(Failure::badInput, "expected " + expected + ", found '" + printableText(text) + "'",
                std::string(option));
}

// Three choices a, b and c give "one of a, b or c", two give "a or b" and a single one stands
// alone.
std::string choiceList(std::initializer_list<const char*> choices) {
  std::string list;
  size_t i = 0;
  for (const char* choice : choices) {
    if (i > 0) list += i + 1 == choices.size() ? " or " : ", ";
    list += choice;
    ++i;
  }
  return choices.size() > 2 ? "one of " + list : list;
}

// "-k, --clusters N" or "    --init first|kmeans++": the left column of --help.
std::string optionTerm(const OptionSpec& option) {
  // The four blanks are as wide as "-k, ", so long names line up whether or not an option has a
  // letter.
  std::string term = option.letter != 0 ? std::string("-") + option.letter + ", " : "    ";
  term += "--";
  term += option.name;
  if (option.valueName != nullptr) term += std::string(" ") + option.valueName;
  return term;
}

void appendOption(std::string& out, const std::string& term, std::string_view help, size_t column) {
  std::string line = "  " + term;
  // A term too long for the column gets its text on the lines below.
  if (line.size() + 2 > column) {
    out += line + "\n";
    line.clear();
  }
  size_t start = 0;
  // The body runs once even for an empty help text, so the term is still printed. A line end that
  // closes the text adds no blank row, because `start` then equals its size.
  do {
    const size_t end = std::min(help.find('\n', start), help.size());
    line.resize(column, ' ');
    line += help.substr(start, end - start);
    out += line + "\n";
    line.clear();
    start = end + 1;
  } while (start < help.size());
}

// getopt_long takes a unique prefix of a long name for the name; one that begins several
// names is refused like an unknown one, but deserves its own word.
bool matchesSeveralNames(std::string_view spelled, const std::vector<option>& longOptions) {
  if (!spelled.starts_with("--")) return false;
  const std::string_view prefix = spelled.substr(2);
  size_t matches = 0;
  for (const option& candidate : longOptions) {
    // The list's closing entry has a null name, from which no string_view may be built.
    if (candidate.name != nullptr && std::string_view(candidate.name).starts_with(prefix)) {
      ++matches;
    }
  }
  return matches > 1;
}

// " (did you mean --output or --object-column?)" for a prefix of names of the table, in
// the table's order.
std::string namesBeginningWith(std::string_view spelled, const std::vector<option>& longOptions) {
  // Needs a spelling that begins with two dashes; the caller has established that through
  // matchesSeveralNames().
  const std::string_view prefix = spelled.substr(2);
  std::vector<std::string> names;
  for (const option& candidate : longOptions) {
    if (candidate.name != nullptr && std::string_view(candidate.name).starts_with(prefix)) {
      names.push_back(std::string("--") + candidate.name);
    }
  }
  // Happens when the prefix matches only the build's two options, which the caller leaves out of
  // the list: the error then carries no hint.
  if (names.empty()) return "";
  std::string text = " (did you mean " + names.front();
  for (size_t n = 1; n < names.size(); ++n) {
    text += (n + 1 == names.size() ? " or " : ", ") + names[n];
  }
  return text + "?)";
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn a into b.
size_t editDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the least number of edits that turns the first i characters of a into the first j
  // of b. Row 0 and column 0 are pure insertions and deletions, and each other cell builds on
  // cells already filled.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The last two characters are swapped neighbours, which counts as one edit on top of the
      // cell before both. So "lables" is 1 away from "labels", where substitutions alone would
      // make it 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// " (did you mean --labels?)" for a mistyped long option near one name of the table.
std::string suggestionFor(std::string_view spelled, const std::vector<option>& longOptions) {
  if (!spelled.starts_with("--")) return "";
  const std::string_view typed = spelled.substr(2);
  // A quarter of the typed length may be wrong, but at least one edit: 6 characters allow 1, 8
  // allow 2. Starting `bestDistance` one above that lets the strict comparison below accept
  // exactly the allowed distances, and on a tie the earlier name in the table stays.
  const size_t allowed = std::max<size_t>(1, typed.size() / 4);
  const char* best = nullptr;
  size_t bestDistance = allowed + 1;
  for (const option& candidate : longOptions) {
    if (candidate.name == nullptr) continue;
    const size_t distance = editDistance(typed, candidate.name);
    if (distance < bestDistance) {
      best = candidate.name;
      bestDistance = distance;
    }
  }
  return best == nullptr ? "" : std::string(" (did you mean --") + best + "?)";
}

const OptionSpec helpOption{"help", 0, nullptr, "print this help and exit"};
const OptionSpec versionOption{"version", 0, nullptr, "print the version and exit"};
// For the build, which makes the manual pages and completions from the programs themselves.
const char* const manualOption = "print-manual-page";
const char* const completionOption = "print-bash-completion";

// Text for man(7): backslashes escaped, dashes as minus signs, and no line that starts
// with a control character.
std::string roff(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    // \& has no width and prints nothing; it only stops the dot or apostrophe from being the first
    // character of the line, where roff would take the line for a request.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// The help text of an option as one paragraph: its lines were broken for the terminal.
std::string joinedLines(std::string_view help) {
  std::string text(help);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Adds `word` to a list, after `separator` unless the list is empty.
void appendTo(std::string& list, const char* separator, const std::string& word) {
  if (!list.empty()) list += separator;
  list += word;
}

// The NAME line of a manual page: the description's first sentence (up to a full stop or
// a colon), its lines joined.
std::string firstSentence(std::string_view description) {
  // A full stop counts only before a blank or a line end, so the one in a file name such as k.csv
  // does not cut the sentence. Where a stop is absent, find() gives npos, which std::min discards.
  // "Runs on three datasets: the runs compared." yields "Runs on three datasets".
  size_t end = std::min(description.find(':'), description.size());
  for (const char* stop : {". ", ".\n"}) end = std::min(end, description.find(stop));
  std::string sentence(description.substr(0, end));
  std::replace(sentence.begin(), sentence.end(), '\n', ' ');
  return sentence;
}

// "first|kmeans++" lists the choices of a value; "FILE" and "DIR" name paths.
std::vector<std::string> choicesOf(const char* valueName) {
  std::vector<std::string> choices;
  const std::string_view name = valueName;
  // A value name without a bar is a placeholder and gives an empty list, which bashCompletion()
  // takes as "no fixed choices".
  if (name.find('|') == std::string_view::npos) return choices;
  for (size_t start = 0;;) {
    const size_t bar = std::min(name.find('|', start), name.size());
    choices.emplace_back(name.substr(start, bar - start));
    if (bar == name.size()) return choices;
    start = bar + 1;
  }
}

}  // namespace

uint32_t parseUnsigned(std::string_view option, std::string_view text, uint32_t least,
                       uint32_t most) {
  uint32_t value = 0;
  // from_chars skips no blanks and takes no sign for an unsigned type, so " 5", "+5" and "-5"
  // fail. It stops at the first character that is no digit, hence the test of `end`, which refuses
  // "12x"; a number too large for the type sets `error`.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least ||
      value > most) {
    failValue(option,
              "a whole number from " + std::to_string(least) + " to " + std::to_string(most), text);
  }
  return value;
}

uint64_t parseUnsigned64(std::string_view option, std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    failValue(option, "a whole number from 0 to " + std::to_string(UINT64_MAX), text);
  }
  return value;
}

double parseNumber(std::string_view option, std::string_view text, double least, double most) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan" as numbers, so finiteness needs a test of its own.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || !(value >= least && value <= most)) {
    char range[64];
    std::snprintf(range, sizeof range, "a number from %g to %g", least, most);
    failValue(option, range, text);
  }
  return value;
}

size_t parseChoice(std::string_view option, std::string_view text,
                   std::initializer_list<const char*> choices) {
  size_t index = 0;
  for (const char* choice : choices) {
    if (text == choice) return index;
    ++index;
  }
  // failValue() does not return, so no index is needed for a text that matches nothing.
  failValue(option, choiceList(choices), text);
}

CommandLine::CommandLine(const ProgramSpec& program, std::span<const std::string> arguments)
    : program(program) {
  // getopt_long takes element 0 for the program's name and starts reading at element 1, so a list
  // of bare arguments needs the name in front.
  std::vector<std::string> all{program.name};
  all.insert(all.end(), arguments.begin(), arguments.end());
  parse(std::move(all));
}

CommandLine::CommandLine(const ProgramSpec& program, int argc, const char* const* argv)
    : program(program) {
  parse(std::vector<std::string>(argv, argv + argc));
}

void CommandLine::parse(std::vector<std::string> arguments) {
  const std::span<const OptionSpec> table = program.options;
  std::vector<option> longOptions;
  std::string shortOptions = ":";  // a missing value is told apart from an unknown option
  for (size_t i = 0; i < table.size(); ++i) {
    const bool valued = table[i].valueName != nullptr;
    // Entry i of the table gets the value 256 + i and sits at index i of `longOptions`, so
    // subtracting 256 from a code leads back to either list.
    longOptions.push_back({table[i].name, valued ? required_argument : no_argument, nullptr,
                           firstOptionValue + static_cast<int>(i)});
    if (table[i].letter != 0) shortOptions += std::string(1, table[i].letter) + (valued ? ":" : "");
  }
  // The fixed options continue the numbering: a table of 10 options uses 256 to 265, then help is
  // 266, version 267, the manual page 268 and the completion 269.
  const int helpValue = firstOptionValue + static_cast<int>(table.size());
  const int versionValue = helpValue + 1;
  const int manualValue = helpValue + 2;
  const int completionValue = helpValue + 3;
  longOptions.push_back({helpOption.name, no_argument, nullptr, helpValue});
  longOptions.push_back({versionOption.name, no_argument, nullptr, versionValue});
  // Suggestions are made from the options above; the build's two come after them.
  const size_t suggestedOptions = longOptions.size();
  longOptions.push_back({manualOption, no_argument, nullptr, manualValue});
  longOptions.push_back({completionOption, no_argument, nullptr, completionValue});
  // getopt_long finds the end of the list by this all-zero entry.
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // getopt_long reorders the vector of pointers, never the strings.
  std::vector<char*> argv;
  // These pointers lead into `arguments`, which therefore must not grow or be destroyed while
  // `argv` is in use.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());

  // optind = 0 makes glibc start afresh, so that a process can parse more than once.
  optind = 0;
  // Keeps getopt_long from printing messages of its own; errors leave this function as a Failure
  // instead.
  opterr = 0;
  while (true) {
    // Reset on each turn, because getopt_long writes it only for a long option. A stale index
    // would make a later short option be recorded under its long name.
    int longIndex = -1;
    const int code =
        getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), &longIndex);
    if (code == -1) break;
    // The element just read; with a separate value, the one before it.
    const std::string_view current = argv[optind - 1] != nullptr ? argv[optind - 1] : "";
    if (code == '?' || code == ':') {
      std::string spelled;
      // `optopt` tells the cases apart: the value from the table for a known long option with a
      // missing or unwanted value, the letter for a short one, and 0 for a long name that is
      // unknown or ambiguous.
      if (optopt >= firstOptionValue) {
        spelled =
            std::string("--") + longOptions[static_cast<size_t>(optopt - firstOptionValue)].name;
      } else if (optopt != 0) {
        spelled = std::string("-") + static_cast<char>(optopt);
      } else {
        // The part from the equals sign on is cut away, so that "--lables=x" is compared with the
        // names as "--lables".
        spelled = std::string(current.substr(0, current.find('=')));
        if (matchesSeveralNames(spelled, longOptions)) {
          failUsage("ambiguous option '" + printableText(spelled) + "'" +
                    namesBeginningWith(
                        spelled, std::vector<option>(
                                     longOptions.begin(),
                                     longOptions.begin() + static_cast<long>(suggestedOptions))));
        }
      }
      // This test has to come before the next one: a known long option has a large `optopt` in
      // both cases, and only the code ':' says that its value is missing rather than superfluous.
      if (code == ':') failUsage("option '" + printableText(spelled) + "' needs a value");
      if (optopt >= firstOptionValue) failUsage("option '" + spelled + "' takes no value");
      // For an unknown letter such as -z the suggestion is empty, as only long spellings are
      // compared with the table.
      failUsage(
          "unknown option '" + printableText(spelled) + "'" +
          suggestionFor(spelled, std::vector<option>(
                                     longOptions.begin(),
                                     longOptions.begin() + static_cast<long>(suggestedOptions))));
    }
    // --help and --version answer at once, whatever follows them.
    if (code == helpValue || code == versionValue) {
      (code == helpValue ? help : version) = true;
      // Arguments after this option stay unread, and no operands are collected or counted. An
      // error in an option before it has already been thrown.
      return;
    }
    if (code == manualValue || code == completionValue) {
      (code == manualValue ? manual : completion) = true;
      return;
    }
    size_t index = 0;
    // The search by letter needs no bound: getopt_long returns only letters listed in
    // `shortOptions`, and those came from this table.
    if (code >= firstOptionValue) {
      index = static_cast<size_t>(code - firstOptionValue);
    } else {
      while (table[index].letter != code) ++index;
    }
    Occurrence occurrence{index, "", optarg != nullptr ? optarg : ""};
    // A long option given by a unique prefix is recorded under its full name, so later messages
    // about its value show the name that --help lists.
    occurrence.spelled = longIndex >= 0 ? std::string("--") + table[index].name
                                        : std::string("-") + table[index].letter;
    given.push_back(std::move(occurrence));
  }
  // By default getopt_long moves the operands behind the options, so from `optind` on stand those
  // written between options as well as everything after a lone "--".
  for (int i = optind; i < argc; ++i) givenOperands.emplace_back(argv[static_cast<size_t>(i)]);
  // The operand named is the first one too many: with `maxOperands` 0 it is the very first.
  if (givenOperands.size() > program.maxOperands) {
    failUsage("unexpected argument '" + printableText(givenOperands[program.maxOperands]) + "'");
  }
}

void CommandLine::failUsage(const std::string& what) const {
  throw Failure(Failure::badInput, what, std::string("try '") + program.name + " --help'");
}

// At most one of the four flags is set, since parse() returns at the first such option. A result
// of true means the text is written and the program should end without asking for values.
bool CommandLine::answeredHelpOrVersion(std::ostream& out) const {
  if (help) {
    out << usage() << std::flush;
  } else if (version) {
    out << versionLine() << '\n' << std::flush;
  } else if (manual) {
    out << manualPage() << std::flush;
  } else if (completion) {
    out << bashCompletion() << std::flush;
  }
  return help || version || manual || completion;
}

size_t CommandLine::indexOf(std::string_view name) const {
  // Throws even when the user gave no such option, so has() with a misspelt name fails at once
  // instead of answering false.
  for (size_t i = 0; i < program.options.size(); ++i) {
    if (name == program.options[i].name) return i;
  }
  // A name missing from the table is the program's own fault, found by its first test.
  throw Failure(Failure::badInput, "the program asks for an option it does not define",
                std::string(name));
}

std::vector<const CommandLine::Occurrence*> CommandLine::occurrencesOf(
    std::string_view name) const {
  const size_t index = indexOf(name);
  std::vector<const Occurrence*> found;
  // Keeps the order of the command line, on which the rule that the last occurrence wins depends
  // in the getters below.
  for (const Occurrence& occurrence : given) {
    if (occurrence.option == index) found.push_back(&occurrence);
  }
  return found;
}

bool CommandLine::has(std::string_view name) const {
  return !occurrencesOf(name).empty();
}

std::optional<std::string> CommandLine::text(std::string_view name) const {
  const auto found = occurrencesOf(name);
  if (found.empty()) return std::nullopt;
  // The last occurrence wins, and its value may be empty; nonEmptyText() is the getter that
  // refuses that.
  return found.back()->value;
}

std::optional<uint32_t> CommandLine::unsignedValue(std::string_view name, uint32_t least,
                                                   uint32_t most) const {
  std::optional<uint32_t> value;
  // Each occurrence is checked, not just the one that counts: the values "x" and then "4" fail on
  // "x", although 4 would have been the result. The numeric and choice getters below work the same
  // way.
  for (const Occurrence* o : occurrencesOf(name))
    value = parseUnsigned(o->spelled, o->value, least, most);
  return value;
}

std::optional<uint64_t> CommandLine::unsigned64Value(std::string_view name) const {
  std::optional<uint64_t> value;
  for (const Occurrence* o : occurrencesOf(name)) value = parseUnsigned64(o->spelled, o->value);
  return value;
}

std::optional<double> CommandLine::numberValue(std::string_view name, double least,
                                               double most) const {
  std::optional<double> value;
  for (const Occurrence* o : occurrencesOf(name))
    value = parseNumber(o->spelled, o->value, least, most);
  return value;
}

std::optional<size_t> CommandLine::choiceValue(std::string_view name,
                                               std::initializer_list<const char*> choices) const {
  // The result is a position in `choices`, so reordering that list in a caller changes what its
  // numbers mean.
  std::optional<size_t> value;
  for (const Occurrence* o : occurrencesOf(name))
    value = parseChoice(o->spelled, o->value, choices);
  return value;
}

std::optional<std::string> CommandLine::nonEmptyText(std::string_view name) const {
  std::optional<std::string> value;
  for (const Occurrence* o : occurrencesOf(name)) {
    // A value can be present and still empty, as in "--name=".
    if (o->value.empty()) failValue(o->spelled, "a name", o->value);
    value = o->value;
  }
  return value;
}

std::string CommandLine::usage() const {
  std::string out = std::string("Usage: ") + program.name + " [options]";
  if (*program.operands != '\0') out += std::string(" ") + program.operands;
  out += "\n";
  if (*program.description != '\0') out += std::string("\n") + program.description;
  if (!out.ends_with('\n')) out += '\n';
  out += "\nOptions:\n";
  std::vector<std::pair<std::string, const char*>> rows;
  for (const OptionSpec& option : program.options)
    rows.emplace_back(optionTerm(option), option.help);
  rows.emplace_back(optionTerm(helpOption), helpOption.help);
  rows.emplace_back(optionTerm(versionOption), versionOption.help);
  // The text column sits past the longest term, but never so far right that little room
  // is left for the text; longer terms get their text on the next line.
  size_t column = 0;
  // The 4 is the two blanks before a term and the two after it that appendOption() requires, so
  // the longest term just fits beside its text unless the limit of 30 below cuts in.
  for (const auto& row : rows) column = std::max(column, row.first.size() + 4);
  column = std::min<size_t>(column, 30);
  for (const auto& [term, help] : rows) appendOption(out, term, help, column);
  if (*program.epilogue != '\0') {
    out += std::string("\n") + program.epilogue;
    if (!out.ends_with('\n')) out += '\n';
  }
  return out;
}

std::string CommandLine::versionLine() const {
  // Held as a std::string so that the comparison below looks at the characters; two plain pointers
  // would be compared by address.
  const std::string suite = RAVLEK_SUITE;
  if (suite == program.name) return suite + " " + RAVLEK_VERSION;
  return std::string(program.name) + " (" + suite + ") " + RAVLEK_VERSION;
}

std::string CommandLine::manualPage() const {
  std::string upper = program.name;
  // The inner cast matters for bytes above 127: a negative char passed to toupper is undefined
  // behaviour.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string description = program.description;
  const std::string firstLine = firstSentence(description);
  // The empty quotes fill the date field of .TH, so the page does not change from one day to the
  // next.
  std::string out = ".TH " + upper + " 1 \"\" \"" + roff(versionLine()) + "\" \"User Commands\"\n";
  out += ".SH NAME\n" + roff(program.name) + " \\- " + roff(firstLine) + "\n";
  out += ".SH SYNOPSIS\n.B " + roff(program.name) + "\n[options]";
  if (*program.operands != '\0') out += " " + roff(program.operands);
  out += "\n.SH DESCRIPTION\n";
  // Paragraphs of the description are separated by empty lines; their lines flow.
  std::string text = roff(description);
  // Runs after roff(), which would otherwise escape the dot of .PP as ordinary text. The search
  // resumes at `at` + 4, the line end that closes the five characters put in, so that it can still
  // pair with a further empty line.
  for (size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 4)) {
    text.replace(at, 2, "\n.PP\n");
  }
  out += text;
  if (!out.ends_with('\n')) out += '\n';
  out += ".SH OPTIONS\n";
  // A copy of the table, so that --help and --version can follow the program's own options as they
  // do in usage().
  std::vector<OptionSpec> rows(program.options.begin(), program.options.end());
  rows.push_back(helpOption);
  rows.push_back(versionOption);
  for (const OptionSpec& option : rows) {
    out += ".TP\n";
    if (option.letter != 0) out += "\\fB\\-" + std::string(1, option.letter) + "\\fR, ";
    out += "\\fB\\-\\-" + roff(option.name) + "\\fR";
    if (option.valueName != nullptr) out += " \\fI" + roff(option.valueName) + "\\fR";
    // The lines are joined before roff() sees them, so only the start of the paragraph can need
    // protection from being read as a request.
    out += "\n" + roff(joinedLines(option.help)) + "\n";
  }
  if (*program.epilogue != '\0') {
    std::string notes = roff(program.epilogue);
    for (size_t at = notes.find("\n\n"); at != std::string::npos; at = notes.find("\n\n", at + 4)) {
      notes.replace(at, 2, "\n.PP\n");
    }
    out += ".SH NOTES\n" + notes;
    if (!out.ends_with('\n')) out += '\n';
  }
  return out;
}

std::string CommandLine::bashCompletion() const {
  std::string function = "_";
  // Dashes become underscores in the function's name: ravlek-batch gives _ravlek_batch.
  for (const char c : std::string_view(program.name)) function += c == '-' ? '_' : c;
  std::string words, paths, directories, valued;
  std::string choiceCases;
  for (const OptionSpec& option : program.options) {
    // Both spellings form one pattern of the shell's case statement, such as --clusters|-k.
    std::string spellings = std::string("--") + option.name;
    if (option.letter != 0) spellings += std::string("|-") + option.letter;
    appendTo(words, " ", std::string("--") + option.name);
    if (option.letter != 0) appendTo(words, " ", std::string("-") + option.letter);
    // An option without a value gets no branch, so the word after it is completed like any other.
    if (option.valueName == nullptr) continue;
    const std::string value = option.valueName;
    const std::vector<std::string> choices = choicesOf(option.valueName);
    // A value name with bars gives a branch of its own that offers its choices, for instance
    // "first kmeans++". The other options are gathered by kind, files, directories or free values,
    // and each kind shares one branch.
    if (!choices.empty()) {
      std::string list;
      for (const std::string& choice : choices) appendTo(list, " ", choice);
      choiceCases += "    " + spellings + ") COMPREPLY=($(compgen -W \"" + list +
                     "\" -- \"$cur\")); return ;;\n";
    } else if (value == "FILE") {
      appendTo(paths, "|", spellings);
    } else if (value == "DIR") {
      appendTo(directories, "|", spellings);
    } else {
      appendTo(valued, "|", spellings);
    }
  }
  appendTo(words, " ", "--help --version");
  std::string out = "# bash completion for " + std::string(program.name) + "\n";
  out += function + "() {\n";
  out += "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n";
  out += "  case \"$prev\" in\n" + choiceCases;
  // A kind without options has to be left out altogether, because a case branch with an empty
  // pattern is a syntax error in bash.
  if (!paths.empty())
    out += "    " + paths + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
  if (!directories.empty()) {
    out += "    " + directories + ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
  }
  // An empty reply for numbers and other free values: the early return keeps the file names
  // further down from being offered for them.
  if (!valued.empty()) out += "    " + valued + ") COMPREPLY=(); return ;;\n";
  out += "  esac\n";
  out += "  if [[ \"$cur\" == -* ]]; then\n";
  out += "    COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\"))\n";
  out += "  else\n";
  // A word that starts with no dash is taken for an operand and completed as a file name.
  out += "    COMPREPLY=($(compgen -f -- \"$cur\"))\n";
  out += "  fi\n";
  out += "}\n";
  // With -o filenames the shell treats the replies as file names, quoting blanks and adding a
  // slash to directories.
  out += "complete -o filenames -F " + function + " " + program.name + "\n";
  return out;
}
