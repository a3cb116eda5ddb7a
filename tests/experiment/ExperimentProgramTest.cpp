// ravlek-experiment's single experiment: its table, its files, and that kestrum scores each
// variant's result file as the table does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ExperimentTable.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;

const char* const labels[] = {"A sample level",
                              "B object level",
                              "C pruned",
                              "D expected points",
                              "E expected distance, no pruning",
                              "rand (reported)",
                              "real (exact points)"};

// A small generated case with much uncertainty: 200 points of three clusters, radius 0.2
// of each column's range, the samples around the exact point.
const std::vector<std::string> smallCase = {
    "--points", "200", "--relative-radius", "0.2", "--seed", "1", "-o", "out"};

TEST(ExperimentProgram, TableOfEveryVariantAndTheRandBaseline) {
  ScratchDir dir;
  const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(), smallCase);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.out.substr(0, run.out.find('\n') + 1).substr(0, 11), "clustering ") << run.out;
  const auto rows = tableCells(run.out);
  ASSERT_EQ(rows.size(), 8u) << run.out;
  for (size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 8u) << run.out;
    EXPECT_EQ(rows[r][0], labels[r - 1]);
    for (size_t c = 1; c < 5; ++c) {
      const double share = std::strtod(rows[r][c].c_str(), nullptr);
      EXPECT_GE(share, c == 1 ? -1 : 0);
      EXPECT_LE(share, 1);
    }
    EXPECT_GT(std::strtod(rows[r][5].c_str(), nullptr), 0) << "cost";
    EXPECT_GE(std::strtoul(rows[r][6].c_str(), nullptr, 10), 1u) << "passes";
    // The variants by expected distance count them; C computes fewer than E.
    EXPECT_EQ(rows[r][7] != "-", r == 3 || r == 5) << rows[r][0];
  }
  EXPECT_LT(std::strtoul(rows[3][7].c_str(), nullptr, 10),
            std::strtoul(rows[5][7].c_str(), nullptr, 10));
  // The reference against itself.
  for (size_t c = 1; c < 5; ++c) EXPECT_EQ(rows[7][c], "1");
  // Samples around the exact point carry more than the reported point: the expected-point
  // variant recovers the exact clustering clearly better than the baseline, by every score.
  for (size_t c = 1; c < 4; ++c) {
    EXPECT_GT(std::strtod(rows[4][c].c_str(), nullptr),
              std::strtod(rows[6][c].c_str(), nullptr) + 0.05)
        << "column " << c << "\n"
        << run.out;
  }
  for (const char* file :
       {"synthetic.data", "synthetic.real", "synthetic.rand", "rundm.ini", "k",
        "synthetic.data.A.ret", "synthetic.data.B.ret", "synthetic.data.C.ret",
        "synthetic.data.D.ret", "synthetic.data.E.ret", "synthetic.real.ret", "synthetic.rand.ret",
        "runv.A.ini", "runv.B.ini", "runv.C.ini", "runv.D.ini", "runv.E.ini", "runv.ini"}) {
    EXPECT_TRUE(dir.exists(std::string("out/") + file)) << file;
  }
  // Each variant keeps its own result: the sample-level one is not the expected-point one.
  EXPECT_NE(dir.read("out/synthetic.data.A.ret"), dir.read("out/synthetic.data.D.ret"));
  // The pruned run and the same search without pruning write the same result.
  EXPECT_EQ(dir.read("out/synthetic.data.C.ret"), dir.read("out/synthetic.data.E.ret"));
  EXPECT_EQ(dir.read("out/runv.ini"),
            "synthetic.data.D.ret\nsynthetic.real.ret\nsynthetic.rand.ret\n");
}

// The methods beside the variants add one row each, after the variants', and leave the
// variants' rows as they are without them.
TEST(ExperimentProgram, MethodsAddTheirRowsAfterTheVariants) {
  ScratchDir dir;
  const ProgramResult plain = runProgram(RAVLEK_EXPERIMENT, dir.root(), smallCase);
  std::vector<std::string> arguments = smallCase;
  arguments.insert(arguments.end(), {"--methods", "worlds,medoids,fdbscan", "--fdbscan-eps", "0.1",
                                     "--worlds", "4", "-o", "with"});
  const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(), arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = tableCells(run.out);
  const auto plainRows = tableCells(plain.out);
  ASSERT_EQ(rows.size(), plainRows.size() + 3) << run.out;
  const char* methods[] = {"worlds representative world", "medoids UK-medoids",
                           "fdbscan FDBSCAN, noise last"};
  for (size_t r = 0; r < rows.size(); ++r) {
    const size_t plainRow = r <= 5 ? r : r - 3;
    if (r >= 6 && r < 9) {
      EXPECT_EQ(rows[r][0], methods[r - 6]);
      const double ari = std::strtod(rows[r][1].c_str(), nullptr);
      EXPECT_GT(ari, 0.3) << rows[r][0];
      EXPECT_LE(ari, 1);
      continue;
    }
    EXPECT_EQ(rows[r], plainRows[plainRow]);
  }
  for (const char* key : {"medoids", "fdbscan", "worlds"}) {
    EXPECT_TRUE(dir.exists(std::string("with/synthetic.data.") + key + ".ret")) << key;
  }
}

// Each variant's run list, as runv.ini, is kestrum's input, and kestrum scores that variant
// exactly as the experiment's table does.
TEST(ExperimentProgram, EachVariantsRunListIsKestrumInputScoredAsTheTableSays) {
  ScratchDir dir;
  const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(), smallCase);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = tableCells(run.out);
  ASSERT_EQ(rows.size(), 8u);
  const std::vector<std::string>& rand = rows[6];
  for (size_t v = 0; v < 5; ++v) {
    const std::string letter(1, "ABCDE"[v]);
    const std::string runList = dir.read("out/runv." + letter + ".ini");
    EXPECT_EQ(runList,
              "synthetic.data." + letter + ".ret\nsynthetic.real.ret\nsynthetic.rand.ret\n");
    dir.write("out/runv.ini", runList);
    const ProgramResult verify = runProgram(KESTRUM, dir.root() / "out", {"--measures"});
    ASSERT_EQ(verify.status, 0) << verify.err;
    const std::vector<std::string>& row = rows[v + 1];
    EXPECT_EQ(verify.out, "test:" + row[4] + "\nrand:" + rand[4] + "\ntest-best-match:" + row[3] +
                              "\ntest-ari:" + row[1] + "\ntest-nmi:" + row[2] +
                              "\nrand-best-match:" + rand[3] + "\nrand-ari:" + rand[1] +
                              "\nrand-nmi:" + rand[2] + "\n")
        << letter << "\n"
        << run.out;
  }
}

// The same seed and settings give the same table; the earlier results are replaced whole.
TEST(ExperimentProgram, RepeatedRunGivesTheSameTable) {
  ScratchDir dir;
  const ProgramResult first = runProgram(RAVLEK_EXPERIMENT, dir.root(), smallCase);
  const std::string result = dir.read("out/synthetic.data.B.ret");
  const ProgramResult second = runProgram(RAVLEK_EXPERIMENT, dir.root(), smallCase);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(dir.read("out/synthetic.data.B.ret"), result);
}

TEST(ExperimentProgram, OwnPointsFromATable) {
  ScratchDir dir;
  std::string table = "x,y\n";
  for (int i = 0; i < 40; ++i) {
    table +=
        std::to_string(i % 2 == 0 ? i * 0.01 : 5 + i * 0.01) + "," + std::to_string(i % 5) + "\n";
  }
  dir.write("points.csv", table);
  const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(),
                                       {"--input", "points.csv", "-k", "2", "--output-dir", "o"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("clustering ", 0), 0u) << run.out;
  EXPECT_TRUE(dir.exists("o/points.data.D.ret"));
  EXPECT_EQ(dir.read("o/k"), "2\n");
}

TEST(ExperimentProgram, HelpAndVersionTouchNoFile) {
  for (const char* option : {"--help", "--version"}) {
    ScratchDir dir;
    const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(), {option, "--sweep"});
    EXPECT_EQ(run.status, 0) << option;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with(option == std::string("--help")
                                        ? "Usage: ravlek-experiment [options] [samples|radii]\n"
                                        : "ravlek-experiment (ravlek) "))
        << run.out;
    EXPECT_TRUE(fs::is_empty(dir.root())) << option;
  }
}

}  // namespace

namespace {

// --shuffle permutes the exact points before anything is drawn: one seed gives the same
// files twice, and the rows of the exact points are those of the unshuffled run in
// another order.
TEST(ExperimentProgram, ShuffleWithOneSeedGivesTheSameFilesTwice) {
  ScratchDir dir;
  std::string files[3];
  const char* const outputs[] = {"plain", "once", "twice"};
  for (int r = 0; r < 3; ++r) {
    std::vector<std::string> arguments = {"--points", "200", "--seed", "1", "-o", outputs[r]};
    if (r > 0) arguments.insert(arguments.end(), {"--shuffle", "7"});
    const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(), arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* file : {"synthetic.real", "synthetic.data", "synthetic.data.D.ret"}) {
      files[r] += dir.read(std::string(outputs[r]) + "/" + file);
    }
  }
  EXPECT_EQ(files[1], files[2]);
  EXPECT_NE(files[0], files[1]);
  const auto sortedPoints = [&](const char* output) {
    std::vector<std::string> points;
    std::istringstream in(dir.read(std::string(output) + "/synthetic.real"));
    std::string line;
    std::getline(in, line);  // the header
    for (std::string object, sample; std::getline(in, object) && std::getline(in, sample);) {
      points.push_back(sample.substr(sample.find_first_of(" \t") + 1));  // without the id
    }
    std::sort(points.begin(), points.end());
    return points;
  };
  EXPECT_EQ(sortedPoints("plain"), sortedPoints("once"));
}

}  // namespace

namespace {

// With a class column, every clustering is also scored against the true classes, the
// clustering of the exact points included; the labels file keeps the class names.
TEST(ExperimentProgram, ScoresAgainstTheTrueClasses) {
  ScratchDir dir;
  // Two far-apart groups, their classes named as the table names them.
  std::string table = "x,y,kind\n";
  for (int i = 0; i < 40; ++i) {
    table += std::to_string(i % 2 == 0 ? i * 0.01 : 5 + i * 0.01) + "," +
             std::to_string(i % 5 * 0.01) + "," + (i % 2 == 0 ? "\"left, west\"" : "right") + "\n";
  }
  dir.write("points.csv", table);
  const ProgramResult run = runProgram(
      RAVLEK_EXPERIMENT, dir.root(),
      {"--input", "points.csv", "--label-column", "kind", "-k", "2", "--output-dir", "o"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = tableCells(run.out);
  ASSERT_EQ(rows.size(), 8u) << run.out;
  ASSERT_EQ(rows[0].size(), 11u) << run.out;
  EXPECT_EQ(rows[0][8], "class ARI");
  for (size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 11u) << run.out;
    // The groups are the classes: every clustering, the exact one too, finds them.
    EXPECT_EQ(rows[r][8], "1") << rows[r][0];
    EXPECT_EQ(rows[r][9], "1") << rows[r][0];
    EXPECT_EQ(rows[r][10], "1") << rows[r][0];
  }
  EXPECT_EQ(dir.read("o/points.labels").substr(0, 17), "left, west\nright\n");
}

}  // namespace

namespace {

// A K at or above the number of objects: one warning line for the whole experiment, and
// every measure still in its range.
TEST(ExperimentProgram, KAtTheObjectCountIsOneWarning) {
  ScratchDir dir;
  const ProgramResult run =
      runProgram(RAVLEK_EXPERIMENT, dir.root(), {"--points", "6", "-k", "8", "-o", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "ravlek-experiment: k is 8 but the datasets have fewer distinct first samples: K "
            "was lowered, to 6 at the least: out/synthetic\n");
  const auto rows = tableCells(run.out);
  ASSERT_EQ(rows.size(), 8u) << run.out;
  for (size_t r = 1; r < rows.size(); ++r) {
    for (size_t c = 1; c < 5; ++c) {
      const double value = std::strtod(rows[r][c].c_str(), nullptr);
      EXPECT_GE(value, -1) << run.out;
      EXPECT_LE(value, 1) << run.out;
    }
  }
}

}  // namespace
