/*
 * Checks the JSON summary of one run against the values the run should produce and against the
 * files it wrote. FlatJson parses the text completely in its constructor, moving the position `at`
 * forward through its helpers, and the test then reads only `members` and `complete`. Fields that
 * vary from run to run are checked for range, the others for exact text.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "ProgramFixtures.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

// A flat reading of one JSON object: each member's value as its text (strings unquoted,
// arrays and objects as written). Enough for the summary, whose strings hold no escapes.
class FlatJson {
 public:
  explicit FlatJson(const std::string& text) : text(text) {
    skipBlanks();
    expect('{');
    while (peek() != '}') {
      const std::string name = readString();
      expect(':');
      members[name] = readValue();
      // The comma is skipped when present but not demanded, so this reader is no check of strict
      // JSON syntax.
      if (peek() == ',') ++at;
    }
    expect('}');
    skipBlanks();
    // True only if nothing but blanks follows the closing brace.
    complete = at == text.size();
  }
  std::map<std::string, std::string> members;
  bool complete = false;

 private:
  char peek() {
    skipBlanks();
    // The end of the text shows up as a null character, which matches none of the characters
    // looked for.
    return at < text.size() ? text[at] : '\0';
  }
  void skipBlanks() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  }
  void expect(char c) {
    ASSERT_EQ(peek(), c) << "at " << at << " of " << text;
    ++at;
  }
  std::string readString() {
    expect('"');
    const size_t end = text.find('"', at);
    std::string value = text.substr(at, end - at);
    at = end + 1;
    return value;
  }
  std::string readValue() {
    if (peek() == '"') return readString();
    // Copies a number, array or object as written. In [{"a":1,"b":2}], the inner comma is passed
    // over at depth 2, and the value ends at the last comma, where the depth is 0 again. Brackets
    // and commas inside strings are not counted.
    const size_t start = at;
    int depth = 0;
    bool inString = false;
    for (; at < text.size(); ++at) {
      const char c = text[at];
      if (inString) {
        inString = c != '"';
      } else if (c == '"') {
        inString = true;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if (c == ']' || c == '}') {
        // At depth 0 a closing bracket belongs to the enclosing object, so the last member ends
        // here without a comma.
        if (depth == 0) break;
        --depth;
      } else if (c == ',' && depth == 0) {
        break;
      }
    }
    return text.substr(start, at - start);
  }
  // A reference, not a copy: the string handed in has to outlive the parsing.
  const std::string& text;
  size_t at = 0;
};

TEST(Summary, EveryFieldReadsBack) {
  ScratchDir dir;
  dir.write("set.txt", twoPairs);
  // Asks for 3 clusters with only 2 objects, so that k_asked and k_used differ in the summary.
  const ProgramResult run = runProgram(
      RAVLEK_C, dir.root(),
      {"set.txt", "-k", "3", "--summary", "s.json", "--labels", "l.csv", "--threads", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = dir.read("s.json");
  const FlatJson json(text);
  ASSERT_TRUE(json.complete) << text;
  // Values are compared as text after unquoting, so a number and a string with the same characters
  // look alike here.
  const std::map<std::string, std::string> expected = {
      {"program", "ravlek-c"}, {"variant", "C"},     {"variant_name", "pruned"},
      {"dataset", "set.txt"},  {"objects", "2"},     {"samples", "4"},
      {"dimension", "2"},      {"k_asked", "3"},     {"k_used", "2"},
      {"seeding", "first"},    {"seed", "0"},        {"restarts", "1"},
      {"threads", "2"},        {"passes", "2"},      {"ended", "converged"},
      {"total_cost", "2"},     {"prune_count", "4"},
  };
  for (const auto& [name, value] : expected) {
    SCOPED_TRACE(name);
    // Stops before at(), which would throw for a missing member.
    ASSERT_TRUE(json.members.count(name));
    EXPECT_EQ(json.members.at(name), value);
  }
  // Times differ between runs, so they need only parse as numbers and not be negative.
  EXPECT_GE(std::stod(json.members.at("wall_seconds")), 0.0);
  EXPECT_GE(std::stol(json.members.at("clock_ticks")), 0);
  // Each output with its size and the checksum that cksum prints for it.
  const std::string result = dir.read("set.txt.ret");
  // The array is compared as one text, which fixes the order (result, then labels) and the absence
  // of blanks. Sizes come from the files, but the checksums are constants, so a change to the
  // bytes of either output needs new ones.
  EXPECT_EQ(json.members.at("outputs"),
            "[{\"file\":\"set.txt.ret\",\"bytes\":" + std::to_string(result.size()) +
                ",\"cksum\":" + "2490843431" + "},{\"file\":\"l.csv\",\"bytes\":" +
                std::to_string(dir.read("l.csv").size()) + ",\"cksum\":" + "650413718" + "}]");
}

}  // namespace
