// ravlek-experiment --sweep: the table, its CSV and its chart, the means over seeds, and the
// bad input that stops the experiment before any earlier file is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ExperimentTable.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;

const char* const seriesKeys[] = {"A", "B", "C", "D", "E", "rand"};

// Radii out of order and one of 0, where every sample is the exact point and so every
// clustering is the exact one.
const std::vector<std::string> smallSweep = {"--sweep", "--points", "200", "--radii", "0.2,0",
                                             "--seeds", "2",        "-o",  "out"};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) found.push_back(line);
  return found;
}

// Whether `svg` is well formed as far as a chart needs: one root element, every tag closed
// in order, attribute values quoted, no bare '<' or '&' in text. Counts the elements by name.
::testing::AssertionResult wellFormed(const std::string& svg, std::map<std::string, int>& count) {
  std::vector<std::string> open;
  size_t at = 0;
  if (svg.rfind("<?xml", 0) == 0) at = svg.find("?>") + 2;
  bool rootSeen = false;
  while (true) {
    const size_t tag = svg.find('<', at);
    const std::string text =
        svg.substr(at, tag == std::string::npos ? std::string::npos : tag - at);
    for (size_t amp = text.find('&'); amp != std::string::npos; amp = text.find('&', amp + 1)) {
      const std::string entity = text.substr(amp, text.find(';', amp) - amp + 1);
      if (entity != "&amp;" && entity != "&lt;" && entity != "&gt;" && entity != "&quot;" &&
          entity != "&apos;")
        return ::testing::AssertionFailure() << "bare & in text: " << text;
    }
    if (tag == std::string::npos) break;
    if (open.empty() && rootSeen) return ::testing::AssertionFailure() << "content after the root";
    const size_t end = svg.find('>', tag);
    if (end == std::string::npos) return ::testing::AssertionFailure() << "unclosed tag";
    const std::string inside = svg.substr(tag + 1, end - tag - 1);
    if (std::count(inside.begin(), inside.end(), '"') % 2 != 0 ||
        inside.find('<') != std::string::npos)
      return ::testing::AssertionFailure() << "bad tag: " << inside;
    if (inside.front() == '/') {
      if (open.empty() || open.back() != inside.substr(1))
        return ::testing::AssertionFailure() << "mismatched </" << inside.substr(1) << ">";
      open.pop_back();
    } else {
      const std::string name = inside.substr(0, inside.find_first_of(" />"));
      ++count[name];
      rootSeen = true;
      if (inside.back() != '/') open.push_back(name);
    }
    at = end + 1;
  }
  if (!open.empty()) return ::testing::AssertionFailure() << "<" << open.back() << "> not closed";
  if (!rootSeen) return ::testing::AssertionFailure() << "no element";
  return ::testing::AssertionSuccess();
}

// The points="x,y x,y" of every polyline, in document order.
std::vector<std::vector<std::pair<double, double>>> polylines(const std::string& svg) {
  std::vector<std::vector<std::pair<double, double>>> found;
  for (size_t at = svg.find("<polyline"); at != std::string::npos;
       at = svg.find("<polyline", at + 1)) {
    const size_t start = svg.find("points=\"", at) + 8;
    std::istringstream in(svg.substr(start, svg.find('"', start) - start));
    found.emplace_back();
    for (std::string pair; in >> pair;) {
      found.back().emplace_back(std::strtod(pair.c_str(), nullptr),
                                std::strtod(pair.c_str() + pair.find(',') + 1, nullptr));
    }
  }
  return found;
}

TEST(Sweep, TableCsvAndChartAgree) {
  ScratchDir dir;
  const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(), smallSweep);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const auto table = tableCells(run.out);
  const std::vector<std::string> csv = lines(dir.read("out/synthetic.sweep.csv"));
  ASSERT_EQ(table.size(), 13u) << run.out;
  ASSERT_EQ(csv.size(), 13u);
  EXPECT_EQ(lines(run.out)[0],
            "radius  variant                          rank share  best match  ARI");
  EXPECT_EQ(csv[0], "radius,variant,rank_share,best_match,ari");
  for (size_t r = 1; r < csv.size(); ++r) {
    const std::vector<std::string> fields = csvFields(csv[r]);
    ASSERT_EQ(fields.size(), 5u) << csv[r];
    EXPECT_EQ(fields[0], r <= 6 ? "0.2" : "0");  // the radii in the order given
    EXPECT_EQ(fields[1], seriesKeys[(r - 1) % 6]);
    const std::vector<std::string>& row = table[r];
    ASSERT_EQ(row.size(), 5u) << run.out;
    EXPECT_EQ(row[0], fields[0]);
    EXPECT_EQ(row[1].substr(0, fields[1].size()), fields[1]);
    for (size_t c = 2; c < 5; ++c) {
      EXPECT_EQ(row[c], fields[c]) << csv[r];
      if (fields[0] == "0") {
        EXPECT_EQ(fields[c], "1") << csv[r];
      }
    }
  }

  const std::string svg = dir.read("out/synthetic.sweep.svg");
  std::map<std::string, int> count;
  ASSERT_TRUE(wellFormed(svg, count)) << svg;
  EXPECT_EQ(count["svg"], 1);
  EXPECT_EQ(count["polyline"], 6);  // one per variant and one for rand
  EXPECT_EQ(count["circle"], 12);   // a marker per point
  for (const char* label : {"A sample level", "B object level", "C pruned", "D expected points",
                            "rand (reported)", "Best-matching share against uncertainty radius",
                            "uncertainty radius (fraction of each column&apos;s range)",
                            "best-matching share", "mean of seeds 1 to 2"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  // Each line runs left to right in the order of the radii, and at radius 0 every share is
  // the top of the share axis.
  const auto lines = polylines(svg);
  ASSERT_EQ(lines.size(), 6u);
  for (const auto& line : lines) {
    ASSERT_EQ(line.size(), 2u);
    EXPECT_LT(line[0].first, line[1].first);
    EXPECT_DOUBLE_EQ(line[0].second, lines[0][0].second);
  }
}

// A sweep point is the mean of the single experiments with that relative radius and seed.
TEST(Sweep, PointsAreTheMeansOfTheSingleExperiments) {
  ScratchDir dir;
  const ProgramResult sweep =
      runProgram(RAVLEK_EXPERIMENT, dir.root(),
                 {"--sweep", "--points", "200", "--radii", "0.2", "--seeds", "2", "-o", "sweep"});
  ASSERT_EQ(sweep.status, 0) << sweep.err;
  std::vector<std::vector<std::string>> single[2];
  for (int seed = 1; seed <= 2; ++seed) {
    const ProgramResult run =
        runProgram(RAVLEK_EXPERIMENT, dir.root(),
                   {"--points", "200", "--relative-radius", "0.2", "--seed", std::to_string(seed),
                    "-o", "single" + std::to_string(seed)});
    ASSERT_EQ(run.status, 0) << run.err;
    single[seed - 1] = tableCells(run.out);
  }
  const auto rows = tableCells(sweep.out);
  ASSERT_EQ(rows.size(), 7u);
  for (size_t r = 1; r < 7; ++r) {
    for (size_t c = 1; c < 4; ++c) {
      const double mean = (std::strtod(single[0][r][c].c_str(), nullptr) +
                           std::strtod(single[1][r][c].c_str(), nullptr)) /
                          2;
      EXPECT_NEAR(std::strtod(rows[r][c + 1].c_str(), nullptr), mean, 1e-5)
          << rows[r][1] << " column " << c;
    }
  }
  // The sweep's last run is the single experiment of the last seed, in its own folder.
  EXPECT_EQ(dir.read("sweep/sweep-runs/synthetic.data.D.ret"),
            dir.read("single2/synthetic.data.D.ret"));
}

// Bad options stop the experiment with their status and one line before any file is
// touched: the earlier results stay as they were.
TEST(ExperimentBadInput, StatusMessageAndEarlierResultsKept) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const std::string p = "ravlek-experiment: ";
  const Case cases[] = {
      {{"--sweep", "--radii="},
       2,
       p + "expected comma-separated radii of at least 0, found '' in '': --radii\n"},
      {{"--sweep", "--radii", "0.1,x"},
       2,
       p + "expected comma-separated radii of at least 0, found 'x' in '0.1,x': --radii\n"},
      {{"--sweep", "--radii", "0.1,,0.2"},
       2,
       p + "expected comma-separated radii of at least 0, found '' in '0.1,,0.2': --radii\n"},
      {{"--sweep", "--radii", "0.1,-0.05"},
       2,
       p + "expected comma-separated radii of at least 0, found '-0.05' in '0.1,-0.05': --radii\n"},
      {{"--sweep", "--radii", "inf"},
       2,
       p + "expected comma-separated radii of at least 0, found 'inf' in 'inf': --radii\n"},
      {{"--sweep", "--seeds", "0"},
       2,
       p + "expected a whole number from 1 to 4294967295, found '0': --seeds\n"},
      {{"--sweep", "--seed", "2"},
       2,
       p + "--sweep sets the relative radius and the seed of each run: give --radii and "
           "--seeds, not --seed: command line\n"},
      {{"--radii", "0.1"}, 2, p + "--radii needs --sweep: command line\n"},
      {{"--input", "points.csv"},
       2,
       p + "--input needs --clusters K, the number of clusters of every clustering: command "
           "line\n"},
      {{"--points", "0"},
       2,
       p + "expected a whole number from 1 to 4294967295, found '0': --points\n"},
      {{"--samples-around", "middle"},
       2,
       p + "expected reported or exact, found 'middle': --samples-around\n"},
      {{"--frobnicate"}, 2, p + "unknown option '--frobnicate': try 'ravlek-experiment --help'\n"},
      {{"--sweep", "-o", "afile"},
       3,
       p + "cannot create the output directory: Not a directory: afile\n"},
      {{"-o", "afile"}, 3, p + "cannot create the output directory: Not a directory: afile\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("afile", "not a directory\n");
    fs::create_directory(dir.root() / "experiment");
    dir.write("experiment/synthetic.sweep.csv", "earlier\n");
    dir.write("experiment/synthetic.data.D.ret", "earlier\n");
    std::vector<std::string> arguments = c.arguments;
    const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(), arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments.back();
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.read("experiment/synthetic.sweep.csv"), "earlier\n");
    EXPECT_EQ(dir.read("experiment/synthetic.data.D.ret"), "earlier\n");
    EXPECT_EQ(dir.read("afile"), "not a directory\n");
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir.root() / "experiment"), fs::directory_iterator()),
        2);
  }
}

// An input that the experiment's own outputs would replace (the generator guards its own
// datasets) is refused before anything is written.
TEST(ExperimentBadInput, AnInputInPlaceOfAnOutputIsKept) {
  const std::string points = "x,y\n0,0\n1,1\n5,5\n6,6\n";
  for (const char* file : {"p.data.B.ret", "runv.ini", "p.sweep.svg"}) {
    ScratchDir dir;
    fs::create_directory(dir.root() / "out");
    dir.write(std::string("out/") + file, points);
    std::vector<std::string> arguments = {
        "--input", std::string("out/") + file, "--name", "p", "-k", "2", "-o", "out"};
    if (std::string(file).ends_with(".svg")) arguments.push_back("--sweep");
    const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(), arguments);
    EXPECT_EQ(run.status, 2) << file;
    EXPECT_EQ(run.err, std::string("ravlek-experiment: an output file would overwrite the input "
                                   "file: out/") +
                           file + " is out/" + file + "\n");
    EXPECT_EQ(dir.read(std::string("out/") + file), points);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.root() / "out"), fs::directory_iterator()),
              1);
  }
}

// An output directory the sweep may not write: status 3 before any run, the earlier table
// and chart kept.
TEST(ExperimentBadInput, AnOutputDirectoryWithoutWritePermission) {
  if (!unprivilegedRunsPossible()) GTEST_SKIP() << "root cannot become nobody here";
  ScratchDir dir;
  fs::permissions(dir.root(), fs::perms::all);
  fs::create_directory(dir.root() / "locked");
  dir.write("locked/synthetic.sweep.csv", "earlier\n");
  fs::permissions(dir.root() / "locked", fs::perms::all);
  fs::permissions(dir.root() / "locked", fs::perms::others_write | fs::perms::group_write,
                  fs::perm_options::remove);
  RunOptions options;
  options.unprivileged = true;
  const ProgramResult run =
      runProgram(RAVLEK_EXPERIMENT, dir.root(), {"--sweep", "-o", "locked"}, "", options);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "ravlek-experiment: cannot create the sweep table: Permission denied: "
            "locked/synthetic.sweep.csv\n");
  EXPECT_EQ(dir.read("locked/synthetic.sweep.csv"), "earlier\n");
  EXPECT_FALSE(dir.exists("locked/sweep-runs"));
}

}  // namespace
