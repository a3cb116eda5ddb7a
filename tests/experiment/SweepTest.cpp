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

const char* const seriesKeys[] = {"A", "B", "C", "D", "E", "rand", "real"};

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

TEST(Sweep, TableCsvsAndChartAgree) {
  ScratchDir dir;
  const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(), smallSweep);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // One row per radius and clustering (7 clusterings: A to E, rand, real).
  const auto table = tableCells(run.out);
  const std::vector<std::string> csv = lines(dir.read("out/synthetic.sweep.csv"));
  const std::vector<std::string> runs = lines(dir.read("out/synthetic.sweep-runs.csv"));
  ASSERT_EQ(table.size(), 15u) << run.out;
  ASSERT_EQ(csv.size(), 15u);
  ASSERT_EQ(runs.size(), 29u);  // 2 radii x 2 seeds x 7 clusterings
  EXPECT_EQ(runs[0],
            "radius,model,seed,clustering,ari,nmi,best_match,rank_share,cost,passes,"
            "expected_distances");
  const std::vector<std::string> header = csvFields(csv[0]);
  ASSERT_GE(header.size(), 7u);
  EXPECT_EQ(header[0], "radius");
  EXPECT_EQ(header[1], "model");
  EXPECT_EQ(header[2], "clustering");
  EXPECT_EQ(header[3], "runs");
  EXPECT_EQ(header[4], "ari_mean");
  const auto column = [&](const char* name) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  for (size_t r = 1; r < csv.size(); ++r) {
    const std::vector<std::string> fields = csvFields(csv[r]);
    ASSERT_EQ(fields.size(), header.size()) << csv[r];
    EXPECT_EQ(fields[0], r <= 7 ? "0.2" : "0");  // the radii in the order given
    EXPECT_EQ(fields[1], "exact");
    EXPECT_EQ(fields[2], seriesKeys[(r - 1) % 7]);
    EXPECT_EQ(fields[3], "2");
    // The table shows the CSV's mean ARI and half its interval.
    const std::vector<std::string>& row = table[r];
    EXPECT_EQ(row[0], fields[0]);
    EXPECT_EQ(row[1], fields[1]);
    EXPECT_EQ(row[2].substr(0, fields[2].size()), fields[2]);
    EXPECT_EQ(row[3], fields[column("ari_mean")]);
    const double low = std::strtod(fields[column("ari_low")].c_str(), nullptr);
    const double high = std::strtod(fields[column("ari_high")].c_str(), nullptr);
    EXPECT_NEAR(std::strtod(row[4].c_str(), nullptr), (high - low) / 2, 1e-5) << csv[r];
    // The mean is that of the two runs' rows.
    double sum = 0;
    for (const std::string& line : runs) {
      const std::vector<std::string> f = csvFields(line);
      if (f[0] == fields[0] && f[3] == fields[2]) sum += std::strtod(f[4].c_str(), nullptr);
    }
    EXPECT_NEAR(std::strtod(fields[column("ari_mean")].c_str(), nullptr), sum / 2, 1e-5);
    EXPECT_EQ(std::stoi(fields[column("ari_wins")]) + std::stoi(fields[column("ari_ties")]) +
                  std::stoi(fields[column("ari_losses")]),
              2);
  }
  // At radius 0 every sample is the exact point: the clusterings by squared distance, and
  // rand, are the exact one in every run.
  for (size_t r = 8; r < csv.size(); ++r) {
    const std::vector<std::string> fields = csvFields(csv[r]);
    if (fields[2] == "C" || fields[2] == "E") continue;  // another objective
    EXPECT_EQ(fields[column("ari_mean")], "1") << csv[r];
    EXPECT_EQ(fields[column("best_match_mean")], "1") << csv[r];
  }

  const std::string svg = dir.read("out/synthetic.sweep.svg");
  std::map<std::string, int> count;
  ASSERT_TRUE(wellFormed(svg, count)) << svg;
  EXPECT_EQ(count["svg"], 1);
  EXPECT_EQ(count["polyline"], 6);  // one per variant and one for rand
  for (const char* label :
       {"A sample level", "B object level", "C pruned", "D expected points",
        "E expected distance, no pruning", "rand (reported)", "ARI against uncertainty radius",
        "uncertainty radius (fraction of each column&apos;s range)", "ARI, mean and 95% interval",
        "seeds 1 to 2", "k-means++, best of 10 restarts", "S = 10 around the exact point", "K = 3",
        "uniform model"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  // Each line runs left to right in the order of the radii; at radius 0 the lines of the
  // exact clusterings are at the top of the axis, which is 1.
  const auto lines = polylines(svg);
  ASSERT_EQ(lines.size(), 6u);
  for (const auto& line : lines) {
    ASSERT_EQ(line.size(), 2u);
    EXPECT_LT(line[0].first, line[1].first);
  }
  EXPECT_DOUBLE_EQ(lines[0][0].second, 80);  // the top of the plot: the axis ends at 1
  EXPECT_EQ(count["polygon"] >= 6, true);    // the interval bands, and markers
}

// A run of the sweep is the single experiment with that relative radius and seed, however
// many runs are made side by side.
TEST(Sweep, RunsAreTheSingleExperimentsOnAnyNumberOfThreads) {
  ScratchDir dir;
  std::string runs[2];
  for (int threads = 1; threads <= 2; ++threads) {
    const std::string out = "sweep" + std::to_string(threads);
    const ProgramResult sweep =
        runProgram(RAVLEK_EXPERIMENT, dir.root(),
                   {"--sweep", "--points", "200", "--radii", "0.2", "--seeds", "2", "-o", out,
                    "--threads", std::to_string(threads)});
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    runs[threads - 1] = dir.read(out + "/synthetic.sweep-runs.csv");
  }
  EXPECT_EQ(runs[0], runs[1]);
  for (int seed = 1; seed <= 2; ++seed) {
    const ProgramResult run =
        runProgram(RAVLEK_EXPERIMENT, dir.root(),
                   {"--points", "200", "--relative-radius", "0.2", "--seed", std::to_string(seed),
                    "-o", "single" + std::to_string(seed)});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = tableCells(run.out);
    for (size_t r = 1; r < rows.size(); ++r) {
      // radius,model,seed,clustering,ari,nmi,best_match,rank_share,cost,passes
      const std::string expected = "0.2,exact," + std::to_string(seed) + "," + seriesKeys[r - 1] +
                                   "," + rows[r][1] + "," + rows[r][2] + "," + rows[r][3] + "," +
                                   rows[r][4] + "," + rows[r][5] + "," + rows[r][6] + ",";
      EXPECT_NE(runs[0].find(expected), std::string::npos) << expected << "\n" << runs[0];
    }
  }
  // The sweep's last run keeps its files, in its own folder; the others are removed.
  EXPECT_EQ(dir.read("sweep1/sweep-runs/radius-1-seed-2/synthetic.data.D.ret"),
            dir.read("single2/synthetic.data.D.ret"));
  EXPECT_FALSE(dir.exists("sweep1/sweep-runs/radius-1-seed-1"));
}

// The methods join every run of a sweep as rows after the variants', scored as in the single
// experiment of the same seed; the variants' rows and the runs' figures do not move.
TEST(Sweep, MethodsAddScoredRowsAndLeaveTheVariantsRowsAlone) {
  ScratchDir dir;
  const std::vector<std::string> methods = {
      "--methods", "medoids,fdbscan,worlds", "--fdbscan-eps", "0.5", "--worlds", "3"};
  std::vector<std::string> arguments = smallSweep;
  arguments.back() = "with";
  arguments.insert(arguments.end(), methods.begin(), methods.end());
  const ProgramResult plain = runProgram(RAVLEK_EXPERIMENT, dir.root(), smallSweep);
  const ProgramResult run = runProgram(RAVLEK_EXPERIMENT, dir.root(), arguments);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, plain.err);

  const char* const keys[] = {"A",       "B",       "C",      "D",    "E",
                              "medoids", "fdbscan", "worlds", "rand", "real"};
  const auto isMethod = [](const std::string& key) {
    return key == "medoids" || key == "fdbscan" || key == "worlds";
  };
  for (const char* name : {"synthetic.sweep.csv", "synthetic.sweep-runs.csv"}) {
    const std::vector<std::string> rows = lines(dir.read(std::string("with/") + name));
    const size_t keyColumn = std::string(name) == "synthetic.sweep.csv" ? 2 : 3;
    std::string withoutMethods;
    for (size_t r = 0; r < rows.size(); ++r) {
      const std::vector<std::string> fields = csvFields(rows[r]);
      if (r > 0) {
        EXPECT_EQ(fields[keyColumn], keys[(r - 1) % 10]) << name << ": " << rows[r];
      }
      if (r == 0 || !isMethod(fields[keyColumn])) withoutMethods += rows[r] + "\n";
    }
    EXPECT_EQ(withoutMethods, dir.read(std::string("out/") + name)) << name;
  }
  // The table: the same rows beside the methods'.
  const auto table = tableCells(run.out);
  const auto plainTable = tableCells(plain.out);
  ASSERT_EQ(table.size(), plainTable.size() + 6) << run.out;
  for (size_t r = 0, p = 0; r < table.size(); ++r) {
    const std::string key = table[r][2].substr(0, table[r][2].find(' '));
    if (r > 0 && isMethod(key)) continue;
    EXPECT_EQ(table[r], plainTable[p++]);
  }
  // Each method's row of a run is that of the single experiment of its radius and seed.
  const std::string runs = dir.read("with/synthetic.sweep-runs.csv");
  std::vector<std::string> single = {"--points", "200",   "--relative-radius", "0.2", "--seed", "2",
                                     "-o",       "single"};
  single.insert(single.end(), methods.begin(), methods.end());
  const ProgramResult one = runProgram(RAVLEK_EXPERIMENT, dir.root(), single);
  ASSERT_EQ(one.status, 0) << one.err;
  const auto rows = tableCells(one.out);
  for (size_t r = 6; r < 9; ++r) {
    const std::string key = rows[r][0].substr(0, rows[r][0].find(' '));
    ASSERT_TRUE(isMethod(key)) << rows[r][0];
    const std::string expected = "0.2,exact,2," + key + "," + rows[r][1] + "," + rows[r][2] + "," +
                                 rows[r][3] + "," + rows[r][4] + "," + rows[r][5] + "," +
                                 rows[r][6] + ",\n";
    EXPECT_NE(runs.find(expected), std::string::npos) << expected << "\n" << runs;
  }
  // The chart draws them too.
  const std::string svg = dir.read("with/synthetic.sweep.svg");
  for (const char* label :
       {"medoids UK-medoids", "fdbscan FDBSCAN, noise last", "worlds representative world"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
}

// The samples sweep varies S at one radius, under both models when asked: its own files,
// a row per S, model and clustering; S = 1 holds one draw per object, as rand does.
TEST(Sweep, SampleCountsUnderBothModels) {
  ScratchDir dir;
  const ProgramResult run =
      runProgram(RAVLEK_EXPERIMENT, dir.root(),
                 {"--sweep", "samples", "--sample-counts", "1,3", "--models", "reported,exact",
                  "--points", "200", "--relative-radius", "0.2", "--seeds", "2", "-o", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> csv = lines(dir.read("out/synthetic.sweep-samples.csv"));
  ASSERT_EQ(csv.size(), 1u + 2 * 2 * 7);
  EXPECT_EQ(csv[0].substr(0, 25), "samples,model,clustering,");
  const char* const expected[] = {"1,reported,", "3,reported,", "1,exact,", "3,exact,"};
  for (size_t p = 0; p < 4; ++p) {
    for (size_t s = 0; s < 7; ++s) {
      EXPECT_EQ(csv[1 + p * 7 + s].rfind(std::string(expected[p]) + seriesKeys[s] + ",2,", 0), 0u)
          << csv[1 + p * 7 + s];
    }
  }
  EXPECT_EQ(lines(dir.read("out/synthetic.sweep-samples-runs.csv")).size(), 1u + 4 * 2 * 7);
  const std::string svg = dir.read("out/synthetic.sweep-samples.svg");
  std::map<std::string, int> count;
  ASSERT_TRUE(wellFormed(svg, count));
  EXPECT_EQ(count["polyline"], 12);  // A to E and rand under each model
  for (const char* label : {"samples per uncertain object (S)", "D expected points, exact",
                            "D expected points, reported", "reported or exact"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
  EXPECT_FALSE(dir.exists("out/synthetic.sweep.csv"));
}

// A run's directory is cleared of the files the run wrote, and of nothing else: an input
// that lies there stays.
TEST(Sweep, ClearingARunLeavesOtherFilesAlone) {
  ScratchDir dir;
  const std::string points = "x,y\n0,0\n0.1,0\n5,5\n5.1,5\n0,0.1\n5,5.1\n";
  fs::create_directories(dir.root() / "out/sweep-runs/radius-1-seed-1");
  dir.write("out/sweep-runs/radius-1-seed-1/p.csv", points);
  const ProgramResult run =
      runProgram(RAVLEK_EXPERIMENT, dir.root(),
                 {"--sweep", "--input", "out/sweep-runs/radius-1-seed-1/p.csv", "-k", "2",
                  "--radii", "0.1", "--seeds", "2", "-o", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("out/sweep-runs/radius-1-seed-1/p.csv"), points);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.root() / "out/sweep-runs/radius-1-seed-1"),
                          fs::directory_iterator()),
            1);
  EXPECT_TRUE(dir.exists("out/sweep-runs/radius-1-seed-2/p.data.D.ret"));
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
      {{"--methods", "medoids,kmeans"},
       2,
       p + "expected medoids, fdbscan or worlds, each once, comma-separated, found 'kmeans' in "
           "'medoids,kmeans': --methods\n"},
      {{"--methods", "fdbscan"},
       2,
       p + "expected fdbscan's epsilon, a number above 0, found '': --fdbscan-eps\n"},
      {{"--methods", "fdbscan", "--fdbscan-eps", "0"},
       2,
       p + "expected fdbscan's epsilon, a number above 0, found '0': --fdbscan-eps\n"},
      {{"--worlds", "3"}, 2, p + "--worlds needs --methods with worlds: command line\n"},
      {{"--restarts", "0"},
       2,
       p + "expected a whole number from 1 to 4294967295, found '0': --restarts\n"},
      {{"--restarts", "x"},
       2,
       p + "expected a whole number from 1 to 4294967295, found 'x': --restarts\n"},
      {{"--init", "first", "--restarts", "3"},
       2,
       p + "restarts from first-sample seeding would all be the same run: --restarts 3 needs "
           "--init kmeans++: --restarts\n"},
      {{"--init", "random"}, 2, p + "expected first or kmeans++, found 'random': --init\n"},
      {{"--shuffle", "two"},
       2,
       p + "expected a whole number from 0 to 18446744073709551615, found 'two': --shuffle\n"},
      {{"--sweep", "--measure", "rand"},
       2,
       p + "expected one of ari, nmi, best-match, class-ari, class-nmi or class-best-match, "
           "found 'rand': --measure\n"},
      {{"--sweep", "--measure", "class-ari"},
       2,
       p + "--measure class-ari scores against the true classes: it needs --label-column: "
           "command line\n"},
      {{"--sweep", "--y-range", "1,0"},
       2,
       p + "expected LOW,HIGH with LOW below HIGH, found '1,0': --y-range\n"},
      {{"--measure", "ari"}, 2, p + "--measure needs --sweep: command line\n"},
      {{"--sweep", "samples", "--sample-counts", "1,0"},
       2,
       p + "expected comma-separated sample counts of at least 1, found '0' in '1,0': "
           "--sample-counts\n"},
      {{"--sweep", "--models", "exact,guessed"},
       2,
       p + "expected reported, exact or both, each once, comma-separated, found 'guessed' in "
           "'exact,guessed': --models\n"},
      {{"--sweep", "sideways"}, 2, p + "expected radii or samples, found 'sideways': --sweep\n"},
      {{"samples"}, 2, p + "'samples' is what --sweep sweeps: it needs --sweep: command line\n"},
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
