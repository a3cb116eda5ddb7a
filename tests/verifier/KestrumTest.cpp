#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

struct Sample {
  unsigned cluster;
  double probability;
};

// A result file of dimension 1 laid out as the clustering programs write it: the
// centroids in file order, then every object with its samples' cluster numbers.
std::string resultFile(const std::vector<double>& centroids,
                       const std::vector<std::vector<Sample>>& objects,
                       const char* objectProbability = "1") {
  std::ostringstream out;
  out << objects.size() << "\t1\t" << centroids.size() << "\t0\n";
  for (size_t c = 0; c < centroids.size(); ++c)
    out << "C" << c << "\t0\t" << centroids[c] << "\t\n";
  unsigned sampleId = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    out << i << "\t" << objects[i].size() << "\t" << objectProbability << "\n";
    for (const Sample& sample : objects[i]) {
      out << "\t" << sample.cluster << "\t" << sampleId << "\t" << sampleId << "\t"
          << sample.probability << "\n";
      ++sampleId;
    }
  }
  return out.str();
}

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
const std::string misplacedExchanged = resultFile({8, 1}, {{{1, 1}}, {{1, 1}}, {{0, 1}}, {{1, 1}}});

struct Files {
  std::optional<std::string> runList = "t.ret\nr.ret\nx.ret\n";
  std::optional<std::string> test = real;
  std::optional<std::string> realFile = real;
  std::optional<std::string> rand = real;
};

ProgramResult runKestrum(const Files& files) {
  ScratchDir dir;
  if (files.runList) dir.write("runv.ini", *files.runList);
  if (files.test) dir.write("t.ret", *files.test);
  if (files.realFile) dir.write("r.ret", *files.realFile);
  if (files.rand) dir.write("x.ret", *files.rand);
  return runProgram(KESTRUM, dir.root());
}

TEST(Kestrum, MatchedProbabilityOverTheRealTotal) {
  struct Case {
    const char* what;
    Files files;
    const char* report;
  };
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
       {.test = resultFile({10.1, 20.1, 0.1},
                           {{{2, 1}}, {{2, 1}}, {{0, 1}}, {{0, 1}}, {{1, 1}}, {{1, 1}}}),
        .realFile = resultFile({0.1, 10.1, 20.1},
                               {{{0, 1}}, {{0, 1}}, {{1, 1}}, {{1, 1}}, {{2, 1}}, {{2, 1}}}),
        .rand = resultFile({20.1, 0.1, 10.1},
                           {{{1, 1}}, {{1, 1}}, {{2, 1}}, {{2, 1}}, {{0, 1}}, {{0, 1}}})},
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
    const ProgramResult run = runKestrum(c.files);
    EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, c.report) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
  }
}

TEST(Kestrum, FaultsStopWithoutAReport) {
  struct Case {
    Files files;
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
    EXPECT_EQ(run.err, std::string("kestrum: ") + c.message + "\n");
    EXPECT_EQ(run.out, "") << c.message;
  }
}

}  // namespace
