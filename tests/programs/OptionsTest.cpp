/*
 * Exercises the command line of the clustering programs: which options are refused and with what
 * message, how arguments override rundm.ini and k, which notes go to standard error, and what the
 * label and centroid tables contain. Tests of refused options share one scheme: prepare fills a
 * directory, snapshot records it, the program runs, and a second snapshot must equal the first.
 * Tests of successful runs parse the CSV tables and the result file into rows of strings and
 * compare them with pinned values or with each other. The last test covers the thread count and
 * its environment variable.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramFixtures.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// Every file under the directory with its content and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const ScratchDir& dir) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
  // The walk yields the entries below the root, not the root itself. Subdirectories count too, so
  // a file created in out shows up as a new entry.
  for (const auto& entry : fs::recursive_directory_iterator(dir.root())) {
    const std::string name = fs::relative(entry.path(), dir.root()).string();
    // Recording the time as well as the content catches a file that was rewritten with the same
    // bytes. Directories have no content to read and get a fixed text instead.
    files[name] = {entry.is_regular_file() ? dir.read(name) : "(directory)",
                   fs::last_write_time(entry.path())};
  }
  return files;
}

// A working directory as the file interface wants it, with an earlier result and tables.
void prepare(const ScratchDir& dir) {
  dir.write("set.txt", twoPairs);
  dir.write("bad.txt", "2 1\n0 1 1 0 5 1\n1 1 1 1 x 1\n");
  dir.write("rundm.ini", "set.txt\n");
  dir.write("k", "2\n");
  // These two earlier outputs must survive a refused run. An output file opened for writing too
  // soon would be emptied, and the snapshots would differ.
  dir.write("set.txt.ret", "an earlier result\n");
  dir.write("old.csv", "earlier labels\n");
  // Serves as an output name that is a directory, and as a step in a roundabout path to old.csv.
  fs::create_directory(dir.root() / "out");
}

TEST(SingleRunOptions, BadOptionsStopBeforeAnyFileIsTouched) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {{"--x"}, 2, "ravlek: unknown option '--x': try 'ravlek --help'\n"},
      {{"-x", "set.txt"}, 2, "ravlek: unknown option '-x': try 'ravlek --help'\n"},
      {{"set.txt", "more.txt"}, 2, "ravlek: unexpected argument 'more.txt': try 'ravlek --help'\n"},
      {{"-k"}, 2, "ravlek: option '-k' needs a value: try 'ravlek --help'\n"},
      {{"--verbose=yes"}, 2, "ravlek: option '--verbose' takes no value: try 'ravlek --help'\n"},
      {{"-k", "0"}, 2, "ravlek: expected a whole number from 1 to 4294967295, found '0': -k\n"},
      {{"-k", "-1"}, 2, "ravlek: expected a whole number from 1 to 4294967295, found '-1': -k\n"},
      {{"-k3.5"}, 2, "ravlek: expected a whole number from 1 to 4294967295, found '3.5': -k\n"},
      {{"--clusters=4294967296"},
       2,
       "ravlek: expected a whole number from 1 to 4294967295, found '4294967296': --clusters\n"},
      {{"--init", "kmeans++", "--seed", "x"},
       2,
       "ravlek: expected a whole number from 0 to 18446744073709551615, found 'x': --seed\n"},
      {{"--seed", "3"},
       2,
       "ravlek: --seed is the seed of k-means++: it needs --init kmeans++: command line\n"},
      {{"--max-passes", "0"},
       2,
       "ravlek: expected a whole number from 1 to 4294967295, found '0': --max-passes\n"},
      {{"--init", "kmeans++", "--restarts", "0"},
       2,
       "ravlek: expected a whole number from 1 to 4294967295, found '0': --restarts\n"},
      {{"--init", "kmeans++", "--restarts", "x"},
       2,
       "ravlek: expected a whole number from 1 to 4294967295, found 'x': --restarts\n"},
      {{"--restarts", "4"},
       2,
       "ravlek: restarts from first-sample seeding would all be the same run: --restarts 4 needs "
       "--init kmeans++: --restarts\n"},
      {{"--init", "random"}, 2, "ravlek: expected first or kmeans++, found 'random': --init\n"},
      {{"--threads", "0"},
       2,
       "ravlek: expected a whole number from 1 to 4096, found '0': --threads\n"},
      {{"-o", ""}, 2, "ravlek: expected a name, found '': -o\n"},
      {{"-o", "out"},
       2,
       "ravlek: expected the name of a file to write, not of a directory, found 'out': -o\n"},
      {{"-o", "set.txt"},
       2,
       "ravlek: expected a file other than the dataset, found 'set.txt': -o\n"},
      {{"--labels", "./set.txt"},
       2,
       "ravlek: expected a file other than the dataset, found './set.txt': --labels\n"},
      {{"--labels", "out/../old.csv", "--centroids", "old.csv"},
       2,
       "ravlek: expected a file other than that of --labels, found 'old.csv': --centroids\n"},
      {{"--labels", "set.txt.ret"},
       2,
       "ravlek: expected a file other than that of the result file, found 'set.txt.ret': "
       "--labels\n"},
      {{"-o", "r.ret", "--centroids", "r.ret"},
       2,
       "ravlek: expected a file other than that of -o, found 'r.ret': --centroids\n"},
      {{"--centroids", "no/such/c.csv"},
       3,
       "ravlek: cannot create the centroids file: No such file or directory: no/such/c.csv\n"},
      {{"--labels", "old.csv", "missing.txt"},
       255,
       "ravlek: cannot open: No such file or directory: missing.txt\n"},
      {{"--labels", "old.csv", "-k", "2", "bad.txt"},
       2,
       "ravlek: text where a number belongs: expected a number for the coordinate, found 'x': "
       "bad.txt: object 1, line 3\n"},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(c.arguments);
    ScratchDir dir;
    prepare(dir);
    // Taken after prepare and before the run, so any difference is the program's doing.
    const auto before = snapshot(dir);
    const ProgramResult run = runProgram(RAVLEK, dir.root(), c.arguments);
    EXPECT_EQ(run.status, c.status) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_TRUE(snapshot(dir) == before) << shown << ": a file changed";
  }
}

TEST(SingleRunOptions, EveryProgramHasTheLayer) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    int status;
    const char* err;
  };
  // The batch program takes its datasets and cluster count from files alone, so -k and a dataset
  // name are errors there. Naming the default --init first outright does not make restarts
  // acceptable.
  const Case cases[] = {
      {RAVLEK_A, {"--x"}, 2, "ravlek-a: unknown option '--x': try 'ravlek-a --help'\n"},
      {RAVLEK_B,
       {"-k", "99999999999"},
       2,
       "ravlek-b: expected a whole number from 1 to 4294967295, found '99999999999': -k\n"},
      {RAVLEK_C,
       {"--init=kmeans"},
       2,
       "ravlek-c: expected first or kmeans++, found 'kmeans': --init\n"},
      {RAVLEK_BATCH, {"--x"}, 2, "ravlek-batch: unknown option '--x': try 'ravlek-batch --help'\n"},
      {RAVLEK_BATCH,
       {"--init", "first", "--restarts", "2"},
       2,
       "ravlek-batch: restarts from first-sample seeding would all be the same run: --restarts 2 "
       "needs --init kmeans++: --restarts\n"},
      {RAVLEK_BATCH,
       {"-k", "2"},
       2,
       "ravlek-batch: unknown option '-k': try 'ravlek-batch --help'\n"},
      {RAVLEK_BATCH,
       {"set.txt"},
       2,
       "ravlek-batch: unexpected argument 'set.txt': try 'ravlek-batch --help'\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    prepare(dir);
    // The run list is an output of the batch program, so it must outlive a refused command line as
    // well.
    dir.write("runv.ini", "earlier list\n");
    const auto before = snapshot(dir);
    const ProgramResult run = runProgram(c.program, dir.root(), c.arguments);
    EXPECT_EQ(run.status, c.status) << c.program;
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(snapshot(dir) == before) << c.program << ": a file changed";
  }
}

TEST(SingleRunOptions, HelpAndVersionTouchNoFile) {
  const std::pair<const char*, const char*> programs[] = {
      {RAVLEK, "ravlek"},     {RAVLEK_A, "ravlek-a"},         {RAVLEK_B, "ravlek-b"},
      {RAVLEK_C, "ravlek-c"}, {RAVLEK_BATCH, "ravlek-batch"},
  };
  for (const auto& [path, name] : programs) {
    // Help wins over the mistakes that follow it, here a cluster count of 0 and an unknown option.
    // --he is accepted as a prefix of --help, and stray words after it do no harm.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"--version"}, {"--help", "-k", "0", "--x"}, {"--he", "extra", "words"}}) {
      ScratchDir dir;
      prepare(dir);
      dir.write("runv.ini", "earlier list\n");
      const auto before = snapshot(dir);
      const ProgramResult run = runProgram(path, dir.root(), arguments);
      EXPECT_EQ(run.status, 0) << name << " " << arguments.front();
      EXPECT_EQ(run.err, "");
      // The main program's version line begins "ravlek ", while a variant adds the package name,
      // as in "ravlek-a (ravlek) ". Every other argument list here asks for help, which begins
      // with the usage line.
      const std::string expected =
          arguments.front() == "--version"
              ? std::string(name) + (std::string(name) == "ravlek" ? " " : " (ravlek) ")
              : std::string("Usage: ") + name + " [options]";
      // Searching backwards from position 0 can match at the very start and nowhere else, so this
      // is a test for a prefix.
      EXPECT_EQ(run.out.rfind(expected, 0), 0u) << run.out;
      EXPECT_TRUE(snapshot(dir) == before) << name << ": a file changed";
    }
  }
}

TEST(SingleRunOptions, ArgumentsReplaceTheConfigurationFiles) {
  ScratchDir dir;
  dir.write("set.txt", twoPairs);
  // Neither rundm.ini nor k: the arguments say it all.
  ProgramResult run = runProgram(RAVLEK, dir.root(), {"set.txt", "-k", "2"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The pattern must match the whole output, so an additional line on standard output would fail.
  EXPECT_TRUE(std::regex_match(run.out, std::regex("time slash:[0-9]+\n"))) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.read("set.txt.ret"), twoPairsResult);

  // rundm.ini names the dataset; -k stands in for a k that would be refused; -o puts the
  // result elsewhere.
  dir.write("rundm.ini", "set.txt");
  // A k file with a word in it would stop the run if it were used, so success shows that -k2 took
  // its place.
  dir.write("k", "zero");
  // With -o the default result name must not be written at all, which the unchanged text proves
  // further down.
  dir.write("set.txt.ret", "kept\n");
  run = runProgram(RAVLEK_B, dir.root(), {"-k2", "-o", "other.ret"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("other.ret"), twoPairsResult);
  EXPECT_EQ(dir.read("set.txt.ret"), "kept\n");
}

TEST(SingleRunOptions, NotesOnStandardErrorLeaveStandardOutputAlone) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    const char* out;
    const char* err;  // a pattern
  };
  // Both patterns must match a stream completely, so an empty err pattern demands silence. Of
  // --progress and --no-progress the later one counts. The last case fixes the order of the notes:
  // the lowered K first, then the pass limit, then the summary that -v asks for.
  const Case cases[] = {
      {RAVLEK,
       {"-k", "2", "--max-passes", "1"},
       "time slash:[0-9]+\n",
       "ravlek: pass limit reached, the run stopped after pass 1: set.txt\n"},
      // The run settles in its second pass: no limit was reached.
      {RAVLEK, {"-k", "2", "--max-passes", "2"}, "time slash:[0-9]+\n", ""},
      {RAVLEK_C,
       {"-k", "2", "--verbose"},
       "prun:4\ntime slash:[0-9]+\n",
       "ravlek-c: [0-9]+\\.[0-9]{3} s, 2 passes, total cost 2, K = 2, 8 expected distances: "
       "set.txt\n"},
      {RAVLEK_A,
       {"-k", "2", "--progress"},
       "time slash:[0-9]+\n",
       // Standard error is a pipe here: a line per pass.
       "ravlek-a: pass 1, [0-9]+\\.[0-9] s, 2 centroids moved\n"
       "ravlek-a: pass 2, [0-9]+\\.[0-9] s, 0 centroids moved\n"},
      {RAVLEK, {"-k", "2", "--progress", "--no-progress"}, "time slash:[0-9]+\n", ""},
      {RAVLEK,
       {"-k", "3", "-v", "--max-passes", "1"},
       "time slash:[0-9]+\n",
       "ravlek: k is 3 but the dataset has 2 distinct first samples: the run used K = 2: "
       "set.txt\n"
       "ravlek: pass limit reached, the run stopped after pass 1: set.txt\n"
       "ravlek: [0-9.]+ s, 1 pass, total cost [0-9.e+]+, K = 2: set.txt\n"},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(c.arguments);
    ScratchDir dir;
    dir.write("set.txt", twoPairs);
    // The cases give no dataset on the command line, so the name comes from here and ends up in
    // the notes as set.txt.
    dir.write("rundm.ini", "set.txt");
    const ProgramResult run = runProgram(c.program, dir.root(), c.arguments);
    EXPECT_EQ(run.status, 0) << shown << ": " << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out))) << shown << ": " << run.out;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << shown << ": " << run.err;
  }
  // A K lowered is a warning with the file interface too, and the batch gives it as well.
  ScratchDir dir;
  dir.write("set.txt", twoPairs);
  dir.write("rundm.ini", "set.txt set.txt set.txt");
  dir.write("k", "5");
  ProgramResult run = runProgram(RAVLEK, dir.root());
  // The warning needs no --verbose: this run has no arguments at all.
  EXPECT_EQ(run.err,
            "ravlek: k is 5 but the dataset has 2 distinct first samples: the run used K = 2: "
            "set.txt\n");
  run = runProgram(RAVLEK_BATCH, dir.root());
  EXPECT_EQ(run.out, "");
  // The list names set.txt three times and each dataset brings its own warning, so the expected
  // length is three times that of one line.
  EXPECT_EQ(run.err.size(), 3 * std::string("ravlek-batch: k is 5 but the dataset has 2 distinct "
                                            "first samples: the run used K = 2: set.txt\n")
                                    .size());
}

// The eight points of one sample each: k-means++ with seed 3 seeds at (0, 0), (5, 5) and
// (10, 0), and the run ends with the means of {(0, 0), (1, 0), (0, 0)}, {(0, 10), (5, 5),
// (9, 9)} and {(10, 0), (10, 1)}; the first-sample seeds (0, 0), (1, 0), (10, 0) end
// elsewhere.
const std::string eightPoints =
    "8 2\n0 1 1 0 0 0 1\n1 1 1 1 1 0 1\n2 1 1 2 10 0 1\n3 1 1 3 10 1 1\n"
    "4 1 1 4 0 10 1\n5 1 1 5 0 0 1\n6 1 1 6 5 5 1\n7 1 1 7 9 9 1\n";

// Splits at every comma and knows no quoting, which suits tables of plain numbers. Row 0 is the
// header, so cluster j is in row j + 1. An empty field at the end of a line would be dropped.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

TEST(SingleRunOptions, KMeansPlusPlusPinnedCentroids) {
  for (const char* program : {RAVLEK, RAVLEK_A, RAVLEK_B, RAVLEK_C}) {
    ScratchDir dir;
    dir.write("eight.txt", eightPoints);
    const ProgramResult run = runProgram(
        program, dir.root(),
        {"eight.txt", "-k", "3", "--init", "kmeans++", "--seed", "3", "--centroids", "c.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = csvRows(dir.read("c.csv"));
    ASSERT_EQ(rows.size(), 4u) << program;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"cluster", "cost", "x1", "x2"}));
    // Means as the table prints them, in the shortest digits of single precision: (0 + 1 + 0) / 3
    // gives 0.33333334 and (0 + 5 + 9) / 3 gives 4.6666665, with (10 + 5 + 9) / 3 = 8 beside it.
    // Double precision would print more digits.
    const std::vector<std::vector<std::string>> centroids = {
        {"0", "0.33333334", "0"}, {"1", "4.6666665", "8"}, {"2", "10", "0.5"}};
    for (size_t j = 0; j < 3; ++j) {
      ASSERT_EQ(rows[j + 1].size(), 4u);
      // Field 1 is the cost, which is left out here; the name and the two coordinates are
      // compared.
      EXPECT_EQ((std::vector<std::string>{rows[j + 1][0], rows[j + 1][2], rows[j + 1][3]}),
                centroids[j])
          << program;
    }
    // Without --init the first distinct samples become the seeds, so (1, 0) starts a cluster of
    // its own instead of joining the two points at the origin. A different centroid 0 shows that
    // the option really changed the seeding.
    const ProgramResult first =
        runProgram(program, dir.root(), {"eight.txt", "-k", "3", "--centroids", "f.csv"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(csvRows(dir.read("f.csv"))[1][2], "0.33333334") << program;
  }
}

// The result file's lines, split at tabs.
std::vector<std::vector<std::string>> resultRows(const std::string& text) {
  // A sample line begins with a tab, so its field 0 is empty and its cluster is field 1. The tab
  // that ends a centroid line adds no field: "C0\t0.5\t0.5\t" gives three.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// The result file writes numbers with six significant digits.
std::string asResultNumber(const std::string& csvNumber) {
  char text[32];
  // The general format keeps six significant digits and drops trailing zeros: 0.33333334 becomes
  // 0.333333 and 4.6666665 becomes 4.66667. Its longest output fits the buffer easily.
  std::snprintf(text, sizeof text, "%g", std::strtod(csvNumber.c_str(), nullptr));
  return text;
}

// Read back, the tables say what the result file says: every centroid and cost, and for
// every object the cluster of most probability mass among its samples' clusters.
TEST(SingleRunOptions, LabelsAndCentroidsReadBackAsTheResultFile) {
  for (const char* program : {RAVLEK, RAVLEK_A, RAVLEK_B, RAVLEK_C}) {
    ScratchDir dir;
    fs::copy_file(fs::path(EXAMPLES_DIR) / "demo.data", dir.root() / "demo.data");
    const ProgramResult run = runProgram(
        program, dir.root(), {"demo.data", "-k", "5", "--labels", "l.csv", "--centroids", "c.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto result = resultRows(dir.read("demo.data.ret"));
    const auto labels = csvRows(dir.read("l.csv"));
    const auto centroids = csvRows(dir.read("c.csv"));
    // The header holds the object count, the dimension, K and the total cost. K is read from there
    // rather than taken as 5, because a run may use fewer clusters than asked for.
    const uint32_t k = static_cast<uint32_t>(std::stoul(result[0][2]));
    ASSERT_EQ(centroids.size(), k + 1);
    EXPECT_EQ(centroids[0], (std::vector<std::string>{"cluster", "cost", "x1", "x2"}));
    for (uint32_t j = 0; j < k; ++j) {
      const auto& line = result[1 + j];  // C<j>, cost, x1, x2
      const auto& row = centroids[1 + j];
      ASSERT_EQ(row.size(), 4u);
      EXPECT_EQ("C" + row[0], line[0]);
      // The table has more digits than the result file, so its numbers are rounded to the file's
      // form and compared as text.
      for (size_t f = 1; f < 4; ++f) EXPECT_EQ(asResultNumber(row[f]), line[f]) << program;
    }
    EXPECT_EQ(labels[0], (std::vector<std::string>{"object_id", "cluster"}));
    // Objects start after the header and the K centroid lines. From here on the index moves
    // through object lines and their samples in one pass.
    size_t at = 1 + k;
    size_t objects = 0;
    bool split = false;  // some object's samples lie in more than one cluster
    while (at < result.size()) {
      const auto& object = result[at++];
      std::map<uint32_t, double> mass;
      // The object line gives its number of samples, and exactly that many lines follow. Reading
      // too many or too few would take a sample line for the next object.
      for (uint32_t s = 0; s < std::stoul(object[1]); ++s) {
        const auto& sample = result[at++];  // "", cluster, id, x1, x2, probability
        // Samples of one object in the same cluster add up. The probability is the last field,
        // whatever the dimension.
        mass[static_cast<uint32_t>(std::stoul(sample[1]))] += std::stod(sample.back());
      }
      split = split || mass.size() > 1;
      // The map is ordered, so the search starts at the lowest cluster, and the strict comparison
      // lets a later one win only with more mass: 0.5 and 0.5 stay with the lower. It needs at
      // least one sample per object, or there is no first entry.
      uint32_t best = mass.begin()->first;
      for (const auto& [cluster, m] : mass) best = m > mass[best] ? cluster : best;
      ++objects;
      ASSERT_LT(objects, labels.size());
      EXPECT_EQ(labels[objects], (std::vector<std::string>{object[0], std::to_string(best)}))
          << program;
    }
    // The loop checks a row for each object; this rules out extra rows after them.
    EXPECT_EQ(labels.size(), objects + 1);
    // At sample level some object must really be divided among clusters, otherwise the choice by
    // mass would not have been tested.
    if (std::string(program) == RAVLEK_A) {
      EXPECT_TRUE(split);
    }
  }
}

TEST(SingleRunOptions, LabelTiesGoToTheLowerClusterAndNoSamplesToNone) {
  ScratchDir dir;
  // Sample level, K = 2: the clusters settle at 2 and 8; objects 2 and 3 have a sample in
  // each, of equal mass in object 2 and of more mass in cluster 1 in object 3. Object 4 has
  // no sample.
  dir.write(
      "set.txt",
      "5 1\n0 1 1 0 0 1\n1 1 1 1 10 1\n2 2 1 2 4 0.5 3 6 0.5\n3 2 1 4 4 0.4 5 6 0.6\n4 0 1\n");
  const ProgramResult run =
      runProgram(RAVLEK_A, dir.root(), {"set.txt", "-k2", "--labels", "l.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Object 2 has 0.5 in both clusters and goes to 0, object 3 has 0.4 against 0.6 and goes to 1,
  // and object 4 has nothing to weigh and gets -1.
  EXPECT_EQ(dir.read("l.csv"), "object_id,cluster\n0,0\n1,1\n2,0\n3,1\n4,-1\n");
}

}  // namespace

namespace {

// The thread count comes from --threads or RAVLEK_THREADS; a bad one of either stops the
// program before it touches a file, and any count gives the same result.
TEST(ThreadCount, FromTheOptionOrTheEnvironment) {
  ScratchDir dir;
  prepare(dir);
  // Three names satisfy the batch program, and the single run below takes the first of them.
  dir.write("rundm.ini", "set.txt set.txt set.txt");
  RunOptions badEnvironment;
  // The bad value stays set for all runs of this test, including those that give --threads.
  badEnvironment.environment = {"RAVLEK_THREADS=x"};
  const auto before = snapshot(dir);
  ProgramResult run = runProgram(RAVLEK_BATCH, dir.root(), {}, "", badEnvironment);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "ravlek-batch: expected a whole number from 1 to 4096, found 'x': environment "
            "variable RAVLEK_THREADS\n");
  EXPECT_EQ(snapshot(dir), before);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--threads", "1"}, std::vector<std::string>{"--threads=3"}}) {
    // The option takes precedence so fully that the bad environment value is not even reported.
    // One thread and three must both give the same bytes in the result file.
    run = runProgram(RAVLEK_B, dir.root(), arguments, "", badEnvironment);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("set.txt.ret"), twoPairsResult);
  }
}

}  // namespace
