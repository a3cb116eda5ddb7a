// ravlek-experiment's single experiment: its table, its files, and that kestrum scores each
// variant's result file as the table does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ExperimentTable.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;

const char* const header = "variant                          rank share  best match  ARI\n";
const char* const labels[] = {"A sample level",
                              "B object level",
                              "C pruned",
                              "D expected points",
                              "E expected distance, no pruning",
                              "rand (reported)"};

// A small generated case with much uncertainty: 200 points of three clusters, radius 0.2
// of each column's range, the samples around the exact point.
const std::vector<std::string> smallCase = {
    "--points", "200", "--relative-radius", "0.2", "--seed", "1", "-o", "out"};

TEST(ExperimentProgram, TableOfEveryVariantAndTheRandBaseline) {
  ScratchDir dir;
  const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(), smallCase);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.out.rfind(header, 0), 0u) << run.out;
  const auto rows = tableCells(run.out);
  ASSERT_EQ(rows.size(), 7u) << run.out;
  for (size_t r = 1; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 4u) << run.out;
    EXPECT_EQ(rows[r][0], labels[r - 1]);
    for (size_t c = 1; c < 3; ++c) {
      const double share = std::strtod(rows[r][c].c_str(), nullptr);
      EXPECT_GE(share, 0);
      EXPECT_LE(share, 1);
    }
  }
  // Samples around the exact point carry more than the reported point: the expected-point
  // variant recovers the exact clustering clearly better than the baseline, by every score.
  for (size_t c = 1; c < 4; ++c) {
    EXPECT_GT(std::strtod(rows[4][c].c_str(), nullptr),
              std::strtod(rows[6][c].c_str(), nullptr) + 0.05)
        << "column " << c << "\n"
        << run.out;
  }
  for (const char* file : {"synthetic.data", "synthetic.real", "synthetic.rand", "rundm.ini", "k",
                           "synthetic.data.A.ret", "synthetic.data.B.ret", "synthetic.data.C.ret",
                           "synthetic.data.D.ret", "synthetic.real.ret", "synthetic.rand.ret",
                           "runv.A.ini", "runv.B.ini", "runv.C.ini", "runv.D.ini", "runv.ini"}) {
    EXPECT_TRUE(dir.exists(std::string("out/") + file)) << file;
  }
  // Each variant keeps its own result: the sample-level one is not the expected-point one.
  EXPECT_NE(dir.read("out/synthetic.data.A.ret"), dir.read("out/synthetic.data.D.ret"));
  EXPECT_LT(std::strtod(rows[1][2].c_str(), nullptr), std::strtod(rows[4][2].c_str(), nullptr));
  EXPECT_EQ(dir.read("out/runv.ini"),
            "synthetic.data.D.ret\nsynthetic.real.ret\nsynthetic.rand.ret\n");
}

// Each variant's run list, as runv.ini, is kestrum's input, and kestrum scores that variant
// exactly as the experiment's table does.
TEST(ExperimentProgram, EachVariantsRunListIsKestrumInputScoredAsTheTableSays) {
  ScratchDir dir;
  const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(), smallCase);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = tableCells(run.out);
  ASSERT_EQ(rows.size(), 7u);
  const std::string& rand = rows[6][1];
  for (size_t v = 0; v < 5; ++v) {
    const std::string letter(1, "ABCDE"[v]);
    const std::string runList = dir.read("out/runv." + letter + ".ini");
    EXPECT_EQ(runList,
              "synthetic.data." + letter + ".ret\nsynthetic.real.ret\nsynthetic.rand.ret\n");
    dir.write("out/runv.ini", runList);
    const ProgramResult verify = runProgram(KESTRUM, dir.root() / "out", {"--measures"});
    ASSERT_EQ(verify.status, 0) << verify.err;
    const std::vector<std::string>& row = rows[v + 1];
    EXPECT_EQ(verify.out.rfind("test:" + row[1] + "\nrand:" + rand + "\ntest-best-match:" + row[2] +
                                   "\ntest-ari:" + row[3] + "\n",
                               0),
              0u)
        << letter << "\n"
        << verify.out << run.out;
    EXPECT_NE(verify.out.find("rand-best-match:" + rows[6][2] + "\nrand-ari:" + rows[6][3] + "\n"),
              std::string::npos)
        << verify.out;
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
  EXPECT_EQ(run.out.rfind(header, 0), 0u) << run.out;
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
                                        ? "Usage: ravlek-experiment [options]\n"
                                        : "ravlek-experiment (ravlek) "))
        << run.out;
    EXPECT_TRUE(fs::is_empty(dir.root())) << option;
  }
}

}  // namespace
