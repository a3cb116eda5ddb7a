/*
 * Tests the kestrum program from outside, through its exit status, standard output and standard
 * error. Result files are built as text by resultFile, or edited from such text with replaced, and
 * collected in a Files value. runKestrum writes them into a scratch directory of its own for each
 * call and starts the program there. The tests then go through tables of cases: plain ratios,
 * faults, the agreement measures, names on the command line, help and version. Expected reports
 * and messages are mostly compared whole, so a change of wording or of a line number fails here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

// One sample line of an object. Neither field is checked here, so a case can name a cluster the
// file does not have, or a probability below 0 or near the limit of a double, to provoke a fault.
struct Sample {
  unsigned cluster;
  double probability;
};

// A result file of dimension 1 laid out as the clustering programs write it: the
// centroids in file order, then every object with its samples' cluster numbers.
std::string resultFile(const std::vector<double>& centroids,
                       const std::vector<std::vector<Sample>>& objects,
                       const char* objectProbability = "1") {
  // The stream keeps its default precision of six significant digits: 0.3 computed as 1 - 0.7 is
  // written as 0.3, and 1e300 as 1e+300.
  std::ostringstream out;
  // The object and cluster counts come from the vectors, so they agree with the rows that follow.
  // A case that needs a wrong count edits the text or spells the file out.
  out << objects.size() << "\t1\t" << centroids.size() << "\t0\n";
  for (size_t c = 0; c < centroids.size(); ++c)
    out << "C" << c << "\t0\t" << centroids[c] << "\t\n";
  // The id runs on across objects and is written twice, the second time as the sample's
  // coordinate. In `real` the sample of object 2 is therefore the line with 1, 2, 2, 1, which the
  // fault cases find by its text.
  unsigned sampleId = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The object probability goes in as text, exactly as the caller spelled it, so "1e-300" and
    // "-0.25" reach the program unrounded. An object without samples gets this line alone.
    out << i << "\t" << objects[i].size() << "\t" << objectProbability << "\n";
    for (const Sample& sample : objects[i]) {
      out << "\t" << sample.cluster << "\t" << sampleId << "\t" << sampleId << "\t"
          << sample.probability << "\n";
      ++sampleId;
    }
  }
  return out.str();
}

// Changes the first occurrence only, so a pattern must be long enough to hit the intended line
// first. A pattern that does not occur is recorded as a test failure, and the text is returned
// unchanged instead of the case silently testing the wrong file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Four objects in two clusters, the first two around 1, the last two around 8.
const std::string real = resultFile({1, 8}, {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{1, 1}}});
// The same clustering with the two cluster numbers exchanged.
const std::string exchanged = resultFile({8, 1}, {{{1, 1}}, {{1, 1}}, {{0, 1}}, {{0, 1}}});
// The last object in the wrong cluster, and the same with the cluster numbers exchanged.
const std::string misplaced = resultFile({1, 8}, {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{0, 1}}});
// Object 3 names cluster 1, whose centroid 1 has rank 0 here, so by rank it lies with the first
// two objects and 3 of 4 objects match the real file.
const std::string misplacedExchanged = resultFile({8, 1}, {{{1, 1}}, {{1, 1}}, {{0, 1}}, {{1, 1}}});

// The contents of one run's directory. By default it is a complete, faultless set of three equal
// result files, so a case names just what it changes. An empty optional means the file is not
// written, which differs from an empty file. Designated initializers must follow the order of
// these fields.
struct Files {
  std::optional<std::string> runList = "t.ret\nr.ret\nx.ret\n";
  std::optional<std::string> test = real;
  std::optional<std::string> realFile = real;
  std::optional<std::string> rand = real;
};

// Writes the files under the names the default run list gives, in the order test, real, rand, and
// runs the program with the directory as its root. `dir` is a local, so it exists until the
// program has ended, and no case sees the files of another.
ProgramResult runKestrum(const Files& files, const std::vector<std::string>& arguments = {}) {
  ScratchDir dir;
  if (files.runList) dir.write("runv.ini", *files.runList);
  if (files.test) dir.write("t.ret", *files.test);
  if (files.realFile) dir.write("r.ret", *files.realFile);
  if (files.rand) dir.write("x.ret", *files.rand);
  return runProgram(KESTRUM, dir.root(), arguments);
}

// Six objects in three clusters of two, around 0.1, 10.1 and 20.1; `clusterOf` gives the
// cluster number of each pair, `centroids` the cluster lines in file order.
std::string threePairs(const std::vector<double>& centroids,
                       const std::vector<unsigned>& clusterOf) {
  std::vector<std::vector<Sample>> objects;
  for (const unsigned cluster : clusterOf) {
    // One sample of probability 1 for each object, so cluster numbers {2, 0, 1} give the objects
    // 2, 2, 0, 0, 1, 1.
    objects.push_back({{cluster, 1}});
    objects.push_back({{cluster, 1}});
  }
  return resultFile(centroids, objects);
}

// Checks the ratio printed for the test and the rand file: the sample probability that lies in the
// cluster of the same centroid rank as the object's real cluster, divided by the sum of the real
// file's object probabilities.
TEST(Kestrum, MatchedProbabilityOverTheRealTotal) {
  struct Case {
    const char* what;
    Files files;
    const char* report;
  };
  // One misplaced object leaves 3 of 4, so 0.75. The split object adds 0.5 to three whole ones,
  // 3.5 / 4 = 0.875, and the 7 on its object lines changes nothing. Real objects of probability 2
  // make the divisor 8, so 4 / 8 = 0.5. In the case of three clusters, the centroids 10.1, 20.1,
  // 0.1 have the ranks 1, 2, 0, so cluster numbers 2, 0, 1 become labels 0, 1, 2 as in the real
  // file.
  const Case cases[] = {
      {"copies of the real file", {}, "test:1\nrand:1\n"},
      {"two cluster numbers exchanged", {.test = exchanged}, "test:1\nrand:1\n"},
      {"one object misplaced, rand the same exchanged",
       {.test = misplaced, .rand = misplacedExchanged},
       "test:0.75\nrand:0.75\n"},
      {"a split object adds the half in the matched cluster; compared object lines do not count",
       {.test = resultFile({1, 8}, {{{0, 0.5}, {1, 0.5}}, {{0, 1}}, {{1, 1}}, {{1, 1}}}, "7")},
       "test:0.875\nrand:1\n"},
      {"the divisor is the real objects' probability",
       {.realFile = resultFile({1, 8}, {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{1, 1}}}, "2")},
       "test:0.5\nrand:0.5\n"},
      {"three clusters listed in other orders: the labels are the centroid ranks",
       {.test = threePairs({10.1, 20.1, 0.1}, {2, 0, 1}),
        .realFile = threePairs({0.1, 10.1, 20.1}, {0, 1, 2}),
        .rand = threePairs({20.1, 0.1, 10.1}, {1, 2, 0})},
       "test:1\nrand:1\n"},
      {"no clusters: the object section follows the header",
       {.test = resultFile({}, {{}, {}, {}, {}})},
       "test:0\nrand:1\n"},
      {"cluster words are not interpreted, nothing after the last object is read",
       {.test = replaced(replaced(real, "C0", "Q7"), "C1", "C0") + "not read\n"},
       "test:1\nrand:1\n"},
      {"run list on one line, words after the third ignored; any separator",
       {.runList = "  t.ret r.ret\tx.ret more words",
        .test = replaced(replaced(exchanged, "\t\n", "\r\n\n"), "\t", "   ")},
       "test:1\nrand:1\n"},
  };
  for (const Case& c : cases) {
    // The error output is added to the status check, so a run that fails unexpectedly shows its
    // reason. A successful run must leave that output empty.
    const ProgramResult run = runKestrum(c.files);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, c.report) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
  }
}

// Every fault ends with status 2, a single message and an empty standard output. That holds when
// only the rand file is bad as well, so the test ratio must not be printed before the rand file
// has been dealt with.
TEST(Kestrum, FaultsStopWithoutAReport) {
  struct Case {
    Files files;
    // The message without the program's name and the closing newline, which the comparison below
    // adds.
    const char* message;
  };
  const Case cases[] = {
      {{.runList = std::nullopt}, "cannot open: No such file or directory: runv.ini"},
      {{.runList = ""},
       "no test result file: runv.ini names 0 of the three result files: runv.ini: line 1"},
      {{.runList = "t.ret\nr.ret\n"},
       "no rand result file: runv.ini names 2 of the three result files: runv.ini: line 3"},
      {{.rand = std::nullopt}, "cannot open: No such file or directory: x.ret"},
      {{.realFile = real.substr(0, real.size() - 2)},
       "file ends early: expected the sample probability: r.ret: object 3, line 11"},
      {{.test = replaced(real, "\t2\t1\n", "\tseven\t1\n")},
       "text where a number belongs: expected a number for the sample coordinate, found 'seven': "
       "t.ret: object 2, line 9"},
      {{.test = resultFile({1, 8}, {{{0, 1}}, {{0, 1}}, {{1, 1}}})},
       "object count 3 differs from the real file's 4 (r.ret): t.ret: header, line 1"},
      {{.rand = resultFile({1, 8}, {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{1, 1}}, {{1, 1}}})},
       "object count 5 differs from the real file's 4 (r.ret): x.ret: header, line 1"},
      {{.rand = replaced(real, "4\t1\t", "4\t2\t")},
       "dimension 2 differs from the real file's 1 (r.ret): x.ret: header, line 1"},
      {{.test = resultFile({1, 8}, {{{0, 1}}, {{2, 1}}, {{1, 1}}, {{1, 1}}})},
       "cluster number 2 is not below the file's 2 clusters: t.ret: object 1, line 7"},
      {{.test = resultFile({}, {{}, {}, {{0, 1}}, {}})},
       "cluster number 0 is not below the file's 0 clusters: t.ret: object 2, line 5"},
      {{.realFile = resultFile({1, 8}, {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{2, 1}}})},
       "real cluster number 2 is not below the file's 2 clusters: r.ret: object 3, line 11"},
      {{.realFile = resultFile({1, 8}, {{{0, 0.5}, {0, 0.5}}, {{0, 1}}, {{1, 1}}, {{1, 1}}})},
       "a real object with 2 samples: the real file must come from data with one sample per "
       "object: r.ret: object 0, line 4"},
      {{.realFile = resultFile({1, 8}, {{{0, 1}}, {}, {{1, 1}}, {{1, 1}}})},
       "a real object with 0 samples: the real file must come from data with one sample per "
       "object: r.ret: object 1, line 6"},
      {{.realFile = resultFile({1, 8}, {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{1, 1}}}, "0")},
       "the real objects' probabilities sum to 0: both ratios are undefined: r.ret"},
      {{.realFile = resultFile({1, 8}, {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{1, 1}}}, "-0.25")},
       "the real objects' probabilities sum to -1: both ratios are undefined: r.ret"},
      {{.runList = std::string("t.ret\nr.ret\0.x\nx.ret\n", 21)},
       "the real result file name holds a NUL byte: runv.ini: line 2"},
      // Names reach the terminal escaped, whichever message carries them.
      {{.runList = "t.ret r.ret \x1b[2J\x7f.ret"},
       "cannot open: No such file or directory: ?[2J?.ret"},
      {{.test = resultFile({1}, {}), .realFile = resultFile({1}, {}), .rand = resultFile({1}, {})},
       "the real objects' probabilities sum to 0: both ratios are undefined: r.ret"},
      {{.test = resultFile({1, 8}, {{{0, 1e300}}, {{0, 1e300}}, {{1, 1}}, {{1, 1}}}),
        .realFile = resultFile({1, 8}, {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{1, 1}}}, "1e-300")},
       "the matched probability is beyond the range of a ratio to the real total: t.ret"},
      // Counts that the file cannot hold size nothing.
      {{.realFile = "1\t4000000000\t4000000000\t0\nC0\t1\t"},
       "file ends early: expected the centroid coordinate: r.ret: cluster 0, line 2"},
      {{.realFile = "4000000000\t1\t0\t0\n"},
       "file ends early: expected the object id: r.ret: object 0, line 2"},
  };
  for (const Case& c : cases) {
    const ProgramResult run = runKestrum(c.files);
    EXPECT_EQ(run.status, 2) << c.message;
    // Compared whole, so a second message or a missing newline fails too.
    EXPECT_EQ(run.err, std::string("kestrum: ") + c.message + "\n");
    EXPECT_EQ(run.out, "") << c.message;
  }
}

// With --measures the two ratios come first, unchanged, followed by three lines for the test file
// and three for the rand file. Best match, ARI and NMI do not depend on centroid ranks, which the
// cases show by setting them against the ratios.
TEST(Kestrum, MeasuresOnRequestAfterTheTwoRatios) {
  const std::string realPairs = threePairs({0.1, 10.1, 20.1}, {0, 1, 2});
  struct Case {
    const char* what;
    Files files;
    const char* report;
  };
  // For the misplaced object, the information is 0.215762 and the entropies are 0.693147 and
  // 0.562335, with mean 0.627741, so NMI is 0.343711. Centroids 30, 10.1, 20.1 have the ranks 2,
  // 0, 1, so no label equals the real one and the ratio is 0 while the measures stay 1. With one
  // cluster on both sides, the index, its expectation and its maximum are all 6 pairs; the
  // quotient would be 0 / 0, and the report must still say 1.
  const Case cases[] = {
      {"copies of the real file",
       {},
       "test:1\nrand:1\ntest-best-match:1\ntest-ari:1\ntest-nmi:1\n"
       "rand-best-match:1\nrand-ari:1\nrand-nmi:1\n"},
      // Rows (2, 0) and (1, 1): 6 pairs, 1 within a cell, 2 within rows, 3 within columns:
      // expected 1, the index 1. NMI computed by hand in AgreementMeasuresTest's way.
      {"one object misplaced, rand the same exchanged",
       {.test = misplaced, .rand = misplacedExchanged},
       "test:0.75\nrand:0.75\ntest-best-match:0.75\ntest-ari:0\ntest-nmi:0.343711\n"
       "rand-best-match:0.75\nrand-ari:0\nrand-nmi:0.343711\n"},
      {"the same memberships under centroids of other ranks: only rank matching fails",
       {.test = threePairs({30, 10.1, 20.1}, {0, 1, 2}), .realFile = realPairs, .rand = realPairs},
       "test:0\nrand:1\ntest-best-match:1\ntest-ari:1\ntest-nmi:1\n"
       "rand-best-match:1\nrand-ari:1\nrand-nmi:1\n"},
      {"a compared file without clusters agrees in nothing",
       {.test = resultFile({}, {{}, {}, {}, {}})},
       "test:0\nrand:1\ntest-best-match:0\ntest-ari:0\ntest-nmi:0\n"
       "rand-best-match:1\nrand-ari:1\nrand-nmi:1\n"},
      {"one real cluster: the same single cluster agrees, two clusters do not",
       {.test = resultFile({1}, {{{0, 1}}, {{0, 1}}, {{0, 1}}, {{0, 1}}}),
        .realFile = resultFile({1}, {{{0, 1}}, {{0, 1}}, {{0, 1}}, {{0, 1}}})},
       "test:1\nrand:0.5\ntest-best-match:1\ntest-ari:1\ntest-nmi:1\n"
       "rand-best-match:0.5\nrand-ari:0\nrand-nmi:0\n"},
  };
  for (const Case& c : cases) {
    const ProgramResult run = runKestrum(c.files, {"--measures"});
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, c.report) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
  }
}

// `count` clusters with centroids 0, 1, ... and one object in the first.
std::string manyClusters(unsigned count) {
  std::vector<double> centroids(count);
  // Ascending centroids give each cluster its own number as its rank. Numbers of this size also
  // survive the six digits of the stream, so no two centroids become equal in the file.
  for (unsigned c = 0; c < count; ++c) centroids[c] = c;
  return resultFile(centroids, {{{0, 1}}});
}

TEST(Kestrum, MeasuresRefuseWhatTheyCannotMeasure) {
  // One cluster more than the table allows: 8192 by 8192 is exactly 67108864 cells, 8193 by 8193
  // is 67125249.
  const std::string wide = manyClusters(8193);
  struct Case {
    Files files;
    const char* message;
  };
  // The entry with the negative probability must stay first, because the end of this test reads
  // its message as cases[0]. Its samples -0.5 and 1.5 sum to 1, so checking the sum would not find
  // it. In the rand case the two samples of 1e308 lie in clusters that do not match the real ones:
  // the matched probability is only 2, and it is the compared total of 2e308 that leaves the range
  // of a double.
  const Case cases[] = {
      {{.test = resultFile({1, 8}, {{{0, -0.5}, {1, 1.5}}, {{0, 1}}, {{1, 1}}, {{1, 1}}})},
       "sample probability -0.5 is below 0: a share of probability needs probabilities of at "
       "least 0: t.ret: object 0, line 5"},
      {{.test = wide, .realFile = wide, .rand = wide},
       "the agreement measures need a table of 8193 real by 8193 compared clusters, beyond "
       "67108864 cells: t.ret"},
      {{.rand = resultFile({1, 8}, {{{1, 1e308}}, {{0, 1}}, {{0, 1e308}}, {{1, 1}}})},
       "the compared samples' probabilities sum beyond the range of a double: the agreement "
       "measures are undefined: x.ret"},
      // The faults of the ratios stay what they are.
      {{.realFile = resultFile({1, 8}, {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{1, 1}}}, "0")},
       "the real objects' probabilities sum to 0: both ratios are undefined: r.ret"},
  };
  for (const Case& c : cases) {
    const ProgramResult run = runKestrum(c.files, {"--measures"});
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, std::string("kestrum: ") + c.message + "\n");
    EXPECT_EQ(run.out, "") << c.message;
  }
  // Without the measures, the same files are measured as before, and a probability below
  // 0 is refused the same way.
  const ProgramResult plain = runKestrum({.test = wide, .realFile = wide, .rand = wide});
  // The limit on cells belongs to the measures alone; the ratios need no such table.
  EXPECT_EQ(plain.out, "test:1\nrand:1\n") << plain.err;
  const ProgramResult negative = runKestrum(
      {.test = resultFile({1, 8}, {{{0, -0.5}, {1, 1.5}}, {{0, 1}}, {{1, 1}}, {{1, 1}}})});
  EXPECT_EQ(negative.status, 2);
  EXPECT_EQ(negative.out, "");
  // The same message as with --measures, so this check does not depend on the option.
  EXPECT_EQ(negative.err, std::string("kestrum: ") + cases[0].message + "\n");
  // Probabilities whose pairs would overflow a double measure as any others: the index
  // and the information count objects, and the share divides the compared mass.
  const ProgramResult huge =
      runKestrum({.test = resultFile({1, 8}, {{{0, 1e300}}, {{0, 1e300}}, {{1, 1}}, {{1, 1}}})},
                 {"--measures"});
  EXPECT_EQ(huge.status, 0) << huge.err;
  // Looks for the measure lines alone. The ratio before them is about 2e300 / 4 and is not
  // compared here.
  EXPECT_NE(huge.out.find("test-best-match:1\ntest-ari:1\ntest-nmi:1\n"), std::string::npos)
      << huge.out;
}

// Three names on the command line take the roles test, real and rand by position and replace the
// run list, which may then be absent or name files that do not exist. Fewer or more names are
// refused, not filled up from the run list.
TEST(Kestrum, ResultFilesOnTheCommandLine) {
  struct Case {
    const char* what;
    Files files;
    std::vector<std::string> arguments;
    int status;
    const char* out;
    const char* err;
  };
  // In the third case x.ret holds the misplaced clustering but stands first, so its 0.75 appears
  // as the test ratio, and the option between the names does not shift the positions. With two
  // names the default run list is present and must still not be used. The fourth name, y.ret, is
  // refused as an argument, not as a file that cannot be opened.
  const Case cases[] = {
      {"without a run list",
       {.runList = std::nullopt, .test = exchanged},
       {"t.ret", "r.ret", "x.ret"},
       0,
       "test:1\nrand:1\n",
       ""},
      {"before a run list that names other files",
       {.runList = "none.ret none.ret none.ret", .rand = misplaced},
       {"t.ret", "r.ret", "x.ret"},
       0,
       "test:1\nrand:0.75\n",
       ""},
      {"in the roles of their positions, with the measures",
       {.rand = misplaced},
       {"x.ret", "--measures", "r.ret", "t.ret"},
       0,
       "test:0.75\nrand:1\ntest-best-match:0.75\ntest-ari:0\ntest-nmi:0.343711\n"
       "rand-best-match:1\nrand-ari:1\nrand-nmi:1\n",
       ""},
      {"two names",
       {},
       {"t.ret", "r.ret"},
       2,
       "",
       "kestrum: expected the test, real and rand result files, found 2 names: try 'kestrum "
       "--help'\n"},
      {"four names",
       {},
       {"t.ret", "r.ret", "x.ret", "y.ret"},
       2,
       "",
       "kestrum: unexpected argument 'y.ret': try 'kestrum --help'\n"},
      {"an empty name",
       {},
       {"t.ret", "", "x.ret"},
       2,
       "",
       "kestrum: expected a result file name, found '': command line\n"},
      {"an unknown option",
       {},
       {"--measure-all"},
       2,
       "",
       "kestrum: unknown option '--measure-all': try 'kestrum --help'\n"},
      {"a name escaped in the message",
       {},
       {"t.ret", "r\x1b[2J.ret", "x.ret"},
       2,
       "",
       "kestrum: cannot open: No such file or directory: r?[2J.ret\n"},
  };
  for (const Case& c : cases) {
    const ProgramResult run = runKestrum(c.files, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
}

// Both runs lack the run list, without which a run with no arguments stops with status 2, so
// status 0 shows that these options are answered before it is opened.
TEST(Kestrum, HelpAndVersionReadNoFile) {
  const ProgramResult help = runKestrum({.runList = std::nullopt}, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: kestrum [options] [TEST REAL RAND]\n")) << help.out;
  // Phrases the help must contain because they define the measures: how NMI is averaged, which
  // logarithm is used, and how an object with several samples gets its label. The text around them
  // is free to change.
  for (const char* documented :
       {"--measures", "best-match", "adjusted Rand index", "arithmetic mean", "natural logarithms",
        "holding most of its probability"}) {
    EXPECT_NE(help.out.find(documented), std::string::npos) << documented;
  }
  const ProgramResult version = runKestrum({.runList = std::nullopt}, {"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the start is fixed, so the text after the bracket can change without breaking the test.
  EXPECT_TRUE(version.out.starts_with("kestrum (")) << version.out;
  EXPECT_EQ(help.err + version.err, "");
}

// A name that opens is also escaped where a record of its file is named, and where it is
// the real file of another file's message.
TEST(Kestrum, NamesWithControlCharactersAreEscaped) {
  // Set up by hand, since runKestrum gives the real file the fixed name r.ret, while this test
  // needs a control character in it. The same directory serves both runs.
  ScratchDir dir;
  dir.write("runv.ini", "t.ret r\x01.ret x.ret");
  dir.write("t.ret", resultFile({1, 8}, {{{0, 1}}, {{0, 1}}, {{1, 1}}}));
  dir.write("r\x01.ret", real);
  dir.write("x.ret", real);
  ProgramResult run = runProgram(KESTRUM, dir.root());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "kestrum: object count 3 differs from the real file's 4 (r?.ret): t.ret: header, "
            "line 1\n");
  // Now the real file itself is faulty. The test file still has three objects instead of four, yet
  // the message expected is the one about 'seven', so the real file's fault has to be reported
  // before the counts are compared.
  dir.write("r\x01.ret", replaced(real, "\t2\t1\n", "\tseven\t1\n"));
  run = runProgram(KESTRUM, dir.root());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "kestrum: text where a number belongs: expected a number for the sample coordinate, "
            "found 'seven': r?.ret: object 2, line 9\n");
}

}  // namespace

namespace {

// The measure lines of the test clustering: best match, ARI, NMI.
std::string testMeasures(const ProgramResult& run) {
  // Cuts out the text from the first test measure up to the first rand measure. If the test
  // measures are missing, the whole output is returned, so that the failed comparison shows what
  // was printed. If just the rand measures are missing, the cut runs to the end of the output.
  const size_t at = run.out.find("test-best-match:");
  const size_t end = run.out.find("rand-best-match:");
  return at == std::string::npos ? run.out : run.out.substr(at, end - at);
}

// Four objects with two samples each, `share` of each object's probability `scale` in
// the cluster of its real pair and the rest in the other cluster.
std::string splitObjects(double scale, double share) {
  std::vector<std::vector<Sample>> objects;
  for (const unsigned cluster : {0u, 0u, 1u, 1u}) {
    // `1 - cluster` turns 0 into 1 and 1 into 0. The object's cluster is listed first, so for the
    // last two objects the samples do not come in ascending cluster order.
    objects.push_back({{cluster, scale * share}, {1 - cluster, scale * (1 - share)}});
  }
  return resultFile({1, 8}, objects);
}

}  // namespace

// Checks two different bases: ARI and NMI count objects, each under the one cluster that holds
// most of its probability, while best match is a share of the compared probability itself.
TEST(Kestrum, MeasuresOfObjectLabelsAndOfTheComparedMass) {
  // The pairs clustered alike, but the compared file lists the clusters in another order
  // and with other centroids: the rank ratio is below 1, the measures are 1.
  const std::string pairs = threePairs({0.1, 10.1, 20.1}, {0, 1, 2});
  const std::string reordered = threePairs({10.1, 30, 0.1}, {2, 0, 1});
  // Every object alone in its cluster (K = N) on the real side.
  const std::string alone = resultFile({1, 2, 3, 4}, {{{0, 1}}, {{1, 1}}, {{2, 1}}, {{3, 1}}});
  // Object i lies in cluster 3 - i, whose centroid is i + 1, the same centroid it has in `alone`.
  const std::string aloneReordered =
      resultFile({4, 3, 2, 1}, {{{3, 1}}, {{2, 1}}, {{1, 1}}, {{0, 1}}});
  struct Case {
    const char* what;
    Files files;
    const char* measures;
  };
  // Splitting 0.7 to 0.3 at scale 0.1 matches 0.28 of a compared total of 0.4, again 0.7; a
  // divisor taken from the real file would give 0.07. With K = N against two clusters, each
  // compared cluster is paired with at most one real cluster, so 2 of 4 objects match and best
  // match is 0.5. The NMI there is ln 2 over the mean of ln 4 and ln 2, which is 1 / 1.5.
  const Case cases[] = {
      {"the same partition, its clusters in another order",
       {.test = reordered, .realFile = pairs, .rand = pairs},
       "test-best-match:1\ntest-ari:1\ntest-nmi:1\n"},
      // Each object labelled by its majority cluster, which is its real one; of the
      // compared mass, 0.7 matches. The same at every scale of the probabilities.
      {"objects split 0.7 to 0.3",
       {.test = splitObjects(1, 0.7)},
       "test-best-match:0.7\ntest-ari:1\ntest-nmi:1\n"},
      {"the same at a tenth",
       {.test = splitObjects(0.1, 0.7)},
       "test-best-match:0.7\ntest-ari:1\ntest-nmi:1\n"},
      {"the same at a hundredth",
       {.test = splitObjects(0.01, 0.7)},
       "test-best-match:0.7\ntest-ari:1\ntest-nmi:1\n"},
      // Equal masses go to the lower cluster: every object is labelled 0, one cluster
      // against two.
      {"objects split in halves",
       {.test = splitObjects(1, 0.5)},
       "test-best-match:0.5\ntest-ari:0\ntest-nmi:0\n"},
      {"K = N on both sides, in another order",
       {.test = aloneReordered, .realFile = alone, .rand = alone},
       "test-best-match:1\ntest-ari:1\ntest-nmi:1\n"},
      // Pairs: none within the real singletons, 2 within the compared clusters, of 6:
      // expected 0, maximum 1, so 0; information ln 2 over the entropies ln 4 and ln 2.
      {"K = N against two clusters",
       {.test = resultFile({1, 8}, {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{1, 1}}}),
        .realFile = alone,
        .rand = alone},
       "test-best-match:0.5\ntest-ari:0\ntest-nmi:0.666667\n"},
  };
  for (const Case& c : cases) {
    const ProgramResult run = runKestrum(c.files, {"--measures"});
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    // Only the test file's measures are compared; testMeasures drops the ratios and the rand
    // lines.
    EXPECT_EQ(testMeasures(run), c.measures) << c.what;
  }
}
