/*
 * Runs the RAVLEK_GEN executable as a user would, in a scratch directory, and checks its exit
 * status, standard output, standard error and the files left behind. A successful run prints
 * nothing on standard output unless help or version was asked for, and puts notes about skipped
 * data on standard error. Refused input or options give status 2 and an output that cannot be
 * written gives 3, each with a message that starts with the program's name. Relative paths in the
 * arguments are resolved against the scratch directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

// Shared by the runs of the first test, which append to a copy so that the base arguments stay the
// same.
const std::vector<std::string> demo = {"--synthetic", "--points",       "300",        "--name",
                                       "demo",        "--write-config", "--clusters", "3"};

TEST(RavlekGen, PreparesAnExperimentSilently) {
  ScratchDir dir;
  const ProgramResult result = runProgram(RAVLEK_GEN, dir.root(), demo);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  // The configuration lists the data, real and rand files in this order, and the file k holds the
  // number given by --clusters.
  EXPECT_EQ(dir.read("rundm.ini"), "demo.data demo.real demo.rand\n");
  EXPECT_EQ(dir.read("k"), "3\n");
  // A dataset starts with its number of objects and its dimension; the 2 is the default, as demo
  // names no dimension.
  EXPECT_EQ(dir.read("demo.real").substr(0, 6), "300 2\n");

  // The same seed gives the same bytes, another seed other ones.
  const std::string data = dir.read("demo.data");
  std::vector<std::string> elsewhere = demo;
  // Neither runs nor runs/again exists yet, so the program has to create both levels.
  elsewhere.push_back("--output-dir=runs/again");
  EXPECT_EQ(runProgram(RAVLEK_GEN, dir.root(), elsewhere).status, 0);
  EXPECT_EQ(dir.read("runs/again/demo.data"), data);
  // The names carry no directory even though the files lie in runs/again, so the configuration is
  // meant to be used from within that directory.
  EXPECT_EQ(dir.read("runs/again/rundm.ini"), "demo.data demo.real demo.rand\n");
  // Added to the list that already has --output-dir, so this run overwrites the files of the one
  // before; the first run's bytes are still held in data.
  elsewhere.push_back("--seed=2");
  EXPECT_EQ(runProgram(RAVLEK_GEN, dir.root(), elsewhere).status, 0);
  EXPECT_NE(dir.read("runs/again/demo.data"), data);
}

TEST(RavlekGen, NotesSkippedColumnsOnStandardError) {
  ScratchDir dir;
  dir.write("iris.csv", "a,b,species,colour\n1,2,setosa,red\n3,4,virginica,blue\n");
  // With --input the number of clusters must be given for --write-config, and the dataset takes
  // the name iris from iris.csv.
  const ProgramResult result =
      runProgram(RAVLEK_GEN, dir.root(), {"--input", "iris.csv", "--write-config", "--clusters=2"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "ravlek-gen: note: skipped 2 columns without numbers: 'species', 'colour': iris.csv\n");
  EXPECT_EQ(dir.read("rundm.ini"), "iris.data iris.real iris.rand\n");
  EXPECT_EQ(dir.read("k"), "2\n");
}

TEST(RavlekGen, ReadsACountsTableWithItsLabelsAndNotesWhatItLeftOut) {
  ScratchDir dir;
  // The first row announces 4 rows of 2 features and names two classes; the integer column after
  // the features is then known as 'class'. The second data row lacks a value and is left out, yet
  // the 4 includes it.
  dir.write("flowers.csv", "4,2,setosa,virginica\n5.1,3.5,0\n?,3.0,0\n6.3,3.3,1\n5.8,2.7,1\n");
  const ProgramResult result = runProgram(
      RAVLEK_GEN, dir.root(),
      {"--input=flowers.csv", "--label-column", "class", "--skip-incomplete", "--samples=1"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "ravlek-gen: note: first row read as counts (4 rows, 2 features, classes 'setosa', "
            "'virginica'); the last column, 'class', is no coordinate: flowers.csv\n"
            "ravlek-gen: note: skipped 1 row with a missing value: flowers.csv\n");
  // One label for each row kept, in the order of the objects: the 0 of the row left out is missing
  // here.
  EXPECT_EQ(dir.read("flowers.labels"), "0\n1\n1\n");
  // After '3 2' each object has two lines: one for itself, starting with its id, and one for its
  // single sample with id, coordinates and probability. Ids are given after skipping, so 6.3, the
  // third data row, becomes object 1.
  EXPECT_EQ(dir.read("flowers.real"),
            "3 2\n0 1 1\n0 5.1 3.5 1\n1 1 1\n1 6.3 3.3 1\n2 1 1\n2 5.8 2.7 1\n");
  // Without --label-column no labels file is written.
  EXPECT_EQ(runProgram(RAVLEK_GEN, dir.root(),
                       {"--input=flowers.csv", "--skip-incomplete", "--name=plain"})
                .status,
            0);
  // The second run has a name of its own because flowers.labels is still there from the first.
  EXPECT_FALSE(dir.exists("plain.labels"));
}

// Opened for reading, a FIFO without a writer waits for one for ever.
TEST(RavlekGen, RefusesAFifoAsItsInputWithoutWaiting) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.path("points.csv").c_str(), 0600), 0);
  RunOptions options;
  options.timeoutSeconds = 10;
  const ProgramResult result =
      runProgram(RAVLEK_GEN, dir.root(), {"--input", "points.csv"}, "", options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "ravlek-gen: cannot open: not a regular file: points.csv\n");
  // The input is refused before any output is created.
  EXPECT_FALSE(dir.exists("points.data"));
}

TEST(RavlekGen, HelpGoesToStandardOutput) {
  ScratchDir dir;
  const ProgramResult result = runProgram(RAVLEK_GEN, dir.root(), {"--synthetic", "--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.rfind("Usage: ravlek-gen", 0), 0u);
  EXPECT_EQ(result.err, "");
  // Asking for help takes precedence over --synthetic: no dataset is generated.
  EXPECT_FALSE(dir.exists("synthetic.data"));
  const ProgramResult version = runProgram(RAVLEK_GEN, dir.root(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("ravlek-gen (ravlek) ", 0), 0u) << version.out;
  EXPECT_FALSE(dir.exists("synthetic.data"));
}

TEST(RavlekGen, RefusesBadCommandLinesWithOneLineAndStatusTwo) {
  // Each message is a part of the expected line. None of the input files exists, so the cases with
  // a.csv also show that options are checked before the input is opened; only absent.csv, with
  // otherwise valid options, gets as far as the open.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{}, "give exactly one of --input FILE and --synthetic: command line"},
      {{"--synthetic", "--input=a.csv"}, "give exactly one of --input FILE and --synthetic"},
      {{"--synthetic", "--bogus"}, "ravlek-gen: unknown option '--bogus': try 'ravlek-gen --help'"},
      {{"--synthetic", "points"}, "unexpected argument 'points': try 'ravlek-gen --help'"},
      {{"--synthetic", "--points"}, "option '--points' needs a value: try 'ravlek-gen --help'"},
      {{"--synthetic=yes"}, "option '--synthetic' takes no value"},
      {{"--synthetic", "--points=0"},
       "expected a whole number from 1 to 4294967295, found '0': --points"},
      {{"--synthetic", "--samples", "-3"},
       "expected a whole number from 1 to 4294967295, found '-3'"},
      {{"--synthetic", "--seed=1x"},
       "expected a whole number from 0 to 18446744073709551615, found '1x': --seed"},
      {{"--synthetic", "--radius=-1"},
       "expected a number from 0 to 1.79769e+308, found '-1': --radius"},
      {{"--synthetic", "--spread=inf"}, "expected a number from 0 to 1.79769e+308, found 'inf'"},
      {{"--synthetic", "--model=box"}, "expected uniform or gaussian, found 'box': --model"},
      {{"--synthetic", "--samples-around", "mean"},
       "expected reported or exact, found 'mean': --samples-around"},
      {{"--synthetic", "--scale=log"},
       "expected one of none, minmax or zscore, found 'log': --scale"},
      {{"--input=a.csv", "--columns=x,,y"},
       "expected comma-separated column names or numbers, found 'x,,y': --columns"},
      {{"--input=a.csv", "--label-column="}, "expected a name, found '': --label-column"},
      {{"--synthetic", "--columns=1"}, "--columns, --label-column and --skip-incomplete need"},
      {{"--synthetic", "--skip-incomplete"}, "--label-column and --skip-incomplete need --input"},
      {{"--synthetic", "--radius=1", "--relative-radius=0.1"}, "at most one of --radius and"},
      {{"--input=a.csv", "--points=5"}, "--points, --dimension and --spread need --synthetic"},
      {{"--input=a.csv", "--write-config"}, "--write-config with --input needs --clusters K"},
      {{"--synthetic", "--name=my set"}, "dataset name given by --name must be non-empty"},
      {{"--synthetic", "--name=../up"}, "without blanks, control characters or '/'"},
      {{"--input=my data.csv"}, "dataset name taken from the input file must be non-empty"},
      {{"--input=absent.csv"}, "cannot open: No such file or directory: absent.csv"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const ProgramResult result = runProgram(RAVLEK_GEN, dir.root(), c.arguments);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("ravlek-gen: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // The first line break must be the last character, which makes the message exactly one line.
    // For empty text both sides would be npos, but the prefix check above rules that out.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  }
}

TEST(RavlekGen, AnOutputThatCannotBeWrittenIsStatusThree) {
  ScratchDir dir;
  // A regular file where a directory is needed: file/sub cannot be created beneath it.
  dir.write("file", "");
  const ProgramResult result =
      runProgram(RAVLEK_GEN, dir.root(), {"--synthetic", "--output-dir", "file/sub"});
  // Not 2, which stands for bad options or input: here the command line is valid and the output is
  // what fails.
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err.rfind("ravlek-gen: cannot create the output directory", 0), 0u)
      << result.err;
}

}  // namespace
