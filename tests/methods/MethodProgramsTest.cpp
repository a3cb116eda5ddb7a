/*
 * Runs the clustering programs as separate processes on small or generated datasets and checks
 * what they leave behind: exit status, printed text and files. A test writes its input into a
 * scratch directory, hands that directory and the arguments to runProgram, and reads the outputs
 * back by relative name. Some results are worked out by hand and pin the formats; others come from
 * pairs of runs that must agree across input forms, thread counts or programs. The failing runs
 * lie between two directory snapshots, which must be equal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DirectorySnapshot.h"
#include "GeneratedDataset.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

// Two groups of three points, far apart; with `alone`, a seventh point between them.
std::string twoGroups(bool alone = false) {
  // The first line holds the number of objects and the dimension. The lone point is last in the
  // list, so the other six keep their ids with and without it.
  std::string text = alone ? "7 2\n" : "6 2\n";
  const char* points[] = {"0 0", "0 1", "1 0", "10 10", "10 11", "11 10", "5 5"};
  for (int i = 0; i < (alone ? 7 : 6); ++i) {
    // An object takes two lines: its id, sample count and probability, then the sample's id,
    // coordinates and probability. For i = 3 these are "3 1 1" and "3 10 10 1". With one sample
    // per object, reusing i as the sample id keeps the sample ids increasing through the file.
    text += std::to_string(i) + " 1 1\n" + std::to_string(i) + " " + points[i] + " 1\n";
  }
  return text;
}

// The build takes (10, 10) first (its distances sum to less than those of (0, 0)), then
// (0, 0); no swap lowers the sum of 4.
const std::string twoGroupsMedoids =
    "6\t2\t2\t4\n"
    "C0\t2\t10\t10\t\n"
    "C1\t2\t0\t0\t\n"
    "0\t1\t1\n\t1\t0\t0\t0\t1\n"
    "1\t1\t1\n\t1\t1\t0\t1\t1\n"
    "2\t1\t1\n\t1\t2\t1\t0\t1\n"
    "3\t1\t1\n\t0\t3\t10\t10\t1\n"
    "4\t1\t1\n\t0\t4\t10\t11\t1\n"
    "5\t1\t1\n\t0\t5\t11\t10\t1\n";

TEST(MethodPrograms, MedoidsWriteTheResultAndTablesByHand) {
  ScratchDir dir;
  dir.write("set.txt", twoGroups());
  // Without -o the result is expected under the input's name with .ret added.
  const ProgramResult run =
      runProgram(RAVLEK_MEDOIDS, dir.root(),
                 {"-k", "2", "set.txt", "--labels", "labels.csv", "--centroids", "medoids.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.read("set.txt.ret"), twoGroupsMedoids);
  // Clusters are numbered in the order the build took their medoids, so objects 3 to 5 are cluster
  // 0 although they come later in the dataset.
  EXPECT_EQ(dir.read("labels.csv"), "object_id,cluster\n0,1\n1,1\n2,1\n3,0\n4,0\n5,0\n");
  // The cost is the sum of plain distances to the medoid, 0 + 1 + 1 = 2 in either group, and the
  // two costs make up the total of 4.
  EXPECT_EQ(dir.read("medoids.csv"), "cluster,cost,x1,x2\n0,2,10,10\n1,2,0,0\n");
}

TEST(MethodPrograms, ATableOfPointsIsClusteredAsTheDatasetOfItsPoints) {
  ScratchDir dir;
  dir.write("set.txt", twoGroups());
  dir.write("points.csv", "x,y\n0,0\n0,1\n1,0\n10,10\n10,11\n11,10\n");
  const std::vector<std::vector<std::string>> runs = {
      {RAVLEK_MEDOIDS, "-k", "2"},
      {RAVLEK_FDBSCAN, "--eps", "1.5", "--min-pts", "3"},
      {RAVLEK_WORLDS, "-k", "2"}};
  for (const auto& command : runs) {
    for (const std::string input : {"set.txt", "points.csv"}) {
      std::vector<std::string> arguments(command.begin() + 1, command.end());
      // Both inputs share one directory, so the outputs carry the whole input name: the labels of
      // points.csv go to points.csv.csv and leave the table itself intact.
      arguments.insert(arguments.end(), {input, "-o", input + ".ret", "--labels", input + ".csv"});
      const ProgramResult run = runProgram(command.front(), dir.root(), arguments);
      // A failed run ends the test here, as the comparisons below need the outputs of both inputs.
      ASSERT_EQ(run.status, 0) << command.front() << " " << input << ": " << run.err;
    }
    EXPECT_EQ(dir.read("points.csv.csv"), dir.read("set.txt.csv")) << command.front();
    // The result repeats object ids, sample ids and probabilities, so equal bytes also mean that
    // the rows of the table were given ids from 0 and probability 1.
    EXPECT_EQ(dir.read("points.csv.ret"), dir.read("set.txt.ret")) << command.front();
  }
}

TEST(MethodPrograms, FdbscanWritesNoiseAsTheLastCluster) {
  ScratchDir dir;
  dir.write("set.txt", twoGroups(true));
  // Within a group the distances are 1, 1 and about 1.414, all under eps; (5, 5) is about 6.4 from
  // its nearest point. A group has just three points, so min-pts 3 is met only if a point counts
  // itself.
  const ProgramResult run = runProgram(
      RAVLEK_FDBSCAN, dir.root(),
      {"--eps", "1.5", "--min-pts", "3", "set.txt", "--labels", "labels.csv", "--summary", "s"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("labels.csv"), "object_id,cluster\n0,0\n1,0\n2,0\n3,1\n4,1\n5,1\n6,2\n");
  // Each cluster's centre is the mean of its points, its cost their squared distances.
  const std::string result = dir.read("set.txt.ret");
  // Only the part before the line of object 0 is compared. For C0 the centre is (1/3, 1/3) and the
  // squared distances are 2/9 + 5/9 + 5/9 = 1.33333; C1 costs the same and the lone point 0, which
  // gives 2.66667 in the first line.
  EXPECT_EQ(result.substr(0, result.find("\n0\t")),
            "7\t2\t3\t2.66667\n"
            "C0\t1.33333\t0.333333\t0.333333\t\n"
            "C1\t1.33333\t10.3333\t10.3333\t\n"
            "C2\t0\t5\t5\t");
  EXPECT_NE(dir.read("s").find("\"noise_objects\":1,\"noise_cluster\":2"), std::string::npos);
}

TEST(MethodPrograms, SameBytesForEveryThreadCount) {
  DatasetShape shape;
  shape.objects = 1500;
  shape.maxSamples = 4;
  const std::vector<std::vector<std::string>> runs = {
      {RAVLEK_MEDOIDS, "-k", "6"},
      {RAVLEK_MEDOIDS, "-k", "6", "--distance", "expected-squared", "--distance-memory", "0"},
      {RAVLEK_FDBSCAN, "--eps", "1.2", "--min-pts", "5", "--threshold", "0.3"},
      {RAVLEK_WORLDS, "-k", "4", "--worlds", "12", "--representatives", "2"},
      {RAVLEK_WORLDS, "--base", "fdbscan", "--eps", "1", "--worlds", "5"},
  };
  for (const auto& command : runs) {
    std::string first;
    for (const char* threads : {"1", "3", "8"}) {
      // A fresh directory for each run means that the files read below can only come from that
      // run.
      ScratchDir dir;
      dir.write("set.txt", generatedDataset(shape));
      std::vector<std::string> arguments(command.begin() + 1, command.end());
      arguments.insert(arguments.end(), {"set.txt", "--threads", threads, "--labels", "l.csv"});
      const ProgramResult run = runProgram(command.front(), dir.root(), arguments);
      ASSERT_EQ(run.status, 0) << run.err;
      // The printed text is compared too, because the worlds program names its representatives
      // there.
      const std::string outputs = dir.read("set.txt.ret") + dir.read("l.csv") + run.out;
      // The run on one thread comes first and becomes the reference for 3 and 8 threads.
      if (first.empty()) first = outputs;
      EXPECT_EQ(outputs, first) << command.front() << " " << command[1] << " on " << threads;
    }
  }
}

TEST(MethodPrograms, OneWorldIsItsBaseMethodsClustering) {
  // On objects of one sample each, every world is the dataset itself.
  DatasetShape shape;
  shape.objects = 400;
  shape.maxSamples = 1;
  shape.plain = true;
  struct Case {
    std::vector<std::string> world;
    std::string base;
    std::vector<std::string> baseArguments;
  };
  // Between objects of one sample, the probability of lying within eps is either 0 or 1, so a
  // threshold of 1 keeps the same neighbours as plain distances do in the single world.
  const Case cases[] = {
      {{"--base", "fdbscan", "--eps", "1", "--min-pts", "4"},
       RAVLEK_FDBSCAN,
       {"--eps", "1", "--min-pts", "4", "--threshold", "1"}},
      {{"-k", "4"}, RAVLEK, {"-k", "4"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("set.txt", generatedDataset(shape));
    std::vector<std::string> world = c.world;
    world.insert(world.end(), {"--worlds", "1", "set.txt", "--labels", "world.csv"});
    const ProgramResult worldRun = runProgram(RAVLEK_WORLDS, dir.root(), world);
    ASSERT_EQ(worldRun.status, 0) << worldRun.err;
    // Worlds are numbered from 0 and representatives from 1. The only world stands for itself
    // alone, hence a representativeness of 1.
    EXPECT_EQ(worldRun.out, "representative 1: world 0, representativeness 1, set.txt.ret\n");
    std::vector<std::string> base = c.baseArguments;
    // The base run needs its own result name, since set.txt.ret already holds the result of the
    // worlds run.
    base.insert(base.end(), {"set.txt", "-o", "base.ret", "--labels", "base.csv"});
    const ProgramResult baseRun = runProgram(c.base, dir.root(), base);
    ASSERT_EQ(baseRun.status, 0) << baseRun.err;
    // The labels are compared as text, so the two programs must number the clusters alike, not
    // merely group the objects alike.
    EXPECT_EQ(dir.read("world.csv"), dir.read("base.csv")) << c.base;
  }
}

TEST(MethodPrograms, BadInputStopsBeforeAnyOutput) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    const char* message;
  };
  // The bounds are tried from outside: 0 is excluded where a number must be above it, 1.01 lies
  // just over 1, and 7 is one more than the six objects of the dataset.
  const Case cases[] = {
      {RAVLEK_FDBSCAN, {"--eps", "0"}, "expected a number above 0, found '0': --eps"},
      {RAVLEK_FDBSCAN, {"--eps", "inf"}, "expected a number above 0, found 'inf': --eps"},
      {RAVLEK_FDBSCAN, {"--eps", "-2"}, "expected a number above 0, found '-2': --eps"},
      {RAVLEK_FDBSCAN,
       {"--eps", "1", "--min-pts", "0"},
       "expected a whole number from 1 to 4294967295, found '0': --min-pts"},
      {RAVLEK_FDBSCAN,
       {"--eps", "1", "--threshold", "0"},
       "expected a number above 0 and at most 1, found '0': --threshold"},
      {RAVLEK_FDBSCAN,
       {"--eps", "1", "--threshold", "1.01"},
       "expected a number above 0 and at most 1, found '1.01': --threshold"},
      {RAVLEK_WORLDS,
       {"-k", "2", "--worlds", "0"},
       "expected a whole number from 1 to 4294967295, found '0': --worlds"},
      {RAVLEK_WORLDS,
       {"-k", "2", "--base", "pam"},
       "expected kmeans or fdbscan, found 'pam': --base"},
      {RAVLEK_WORLDS,
       {"-k", "7"},
       "expected at most 6 clusters (the dataset's objects), found '7': -k"},
      {RAVLEK_MEDOIDS,
       {"-k", "7"},
       "expected at most 6 medoids (the dataset's objects), found '7': -k"},
      {RAVLEK_MEDOIDS,
       {"-k", "2", "--distance", "manhattan"},
       "expected expected or expected-squared, found 'manhattan': --distance"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("set.txt", twoGroups());
    // This stands where the run would put its result, so the snapshots also show whether a
    // rejected run leaves an older result untouched.
    dir.write("set.txt.ret", "earlier result\n");
    const DirectorySnapshot before(dir.root());
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"set.txt", "--labels", "l.csv", "--summary", "s.json"});
    const ProgramResult run = runProgram(c.program, dir.root(), arguments);
    const std::string program = std::filesystem::path(c.program).filename().string();
    EXPECT_EQ(run.status, 2) << program << " " << c.message;
    EXPECT_EQ(run.err, program + ": " + c.message + "\n");
    EXPECT_EQ(DirectorySnapshot(dir.root()), before) << program << " " << c.message;
  }
}

TEST(MethodPrograms, AnObjectWithoutSamplesStopsTheRunAndLeavesNoOutput) {
  const std::vector<std::vector<std::string>> runs = {
      {RAVLEK_MEDOIDS, "-k", "2"}, {RAVLEK_FDBSCAN, "--eps", "1"}, {RAVLEK_WORLDS, "-k", "2"}};
  for (const auto& command : runs) {
    ScratchDir dir;
    dir.write("set.txt", "3 1\n0 1 1\n0 1 1\n1 0 1\n2 1 1\n2 5 1\n");
    const DirectorySnapshot before(dir.root());
    std::vector<std::string> arguments(command.begin() + 1, command.end());
    arguments.insert(arguments.end(), {"set.txt", "--labels", "l.csv"});
    const ProgramResult run = runProgram(command.front(), dir.root(), arguments);
    const std::string program = std::filesystem::path(command.front()).filename().string();
    EXPECT_EQ(run.status, 2) << program;
    EXPECT_EQ(run.err, program +
                           ": object without samples has no distance to another and no sample "
                           "to take in a world: set.txt: object 1, line 4\n");
    EXPECT_EQ(DirectorySnapshot(dir.root()), before) << program;
  }
}

}  // namespace
