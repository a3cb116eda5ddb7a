#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

// Reads "test:<ratio>\nrand:<ratio>\n".
void parseRatios(const std::string& out, double& test, double& rand) {
  ASSERT_EQ(out.rfind("test:", 0), 0u) << out;
  const size_t randAt = out.find("\nrand:");
  ASSERT_NE(randAt, std::string::npos) << out;
  test = std::strtod(out.c_str() + 5, nullptr);
  rand = std::strtod(out.c_str() + randAt + 6, nullptr);
}

// Exact points at 0, 1, 10 and 11. The uncertain copy gives the third point a second
// sample at 4, which the sample-level run puts with the low cluster; the perturbed copy
// moves that point to 4 altogether.
TEST(Experiment, BatchThenVerifier) {
  ScratchDir dir;
  dir.write("real", "4 1\n0 1 1 0 0 1\n1 1 1 1 1 1\n2 1 1 2 10 1\n3 1 1 3 11 1\n");
  dir.write("data",
            "4 1\n0 2 1 0 0 0.5 1 0.2 0.5\n1 2 1 2 1 0.5 3 1.2 0.5\n"
            "2 2 1 4 10 0.5 5 4 0.5\n3 2 1 6 11 0.5 7 11.2 0.5\n");
  dir.write("rand", "4 1\n0 1 1 0 0.1 1\n1 1 1 1 1.1 1\n2 1 1 2 4 1\n3 1 1 3 11 1\n");
  dir.write("rundm.ini", "data real rand\n");
  dir.write("k", "2\n");
  const ProgramResult batch = runProgram(RAVLEK_BATCH, dir.root());
  ASSERT_EQ(batch.status, 0) << batch.err;
  const ProgramResult verify = runProgram(KESTRUM, dir.root());
  EXPECT_EQ(verify.status, 0) << verify.err;
  EXPECT_EQ(verify.out, "test:0.875\nrand:0.75\n");
  EXPECT_EQ(verify.err, "");
}

// The whole experiment on generated data with clearly separated clusters: the uncertain
// clustering recovers the exact clustering at least as well as the perturbed baseline.
TEST(Experiment, GeneratedDataOfSeparatedClusters) {
  for (const char* seed : {"3", "5"}) {
    ScratchDir dir;
    const ProgramResult generate =
        runProgram(RAVLEK_GEN, dir.root(),
                   {"--synthetic", "--points", "400", "--clusters", "2", "--spread", "0.02",
                    "--relative-radius", "0.03", "--model", "gaussian", "--seed", seed, "--name",
                    "sep", "--write-config"});
    ASSERT_EQ(generate.status, 0) << generate.err;
    ASSERT_EQ(runProgram(RAVLEK_BATCH, dir.root()).status, 0);
    const ProgramResult verify = runProgram(KESTRUM, dir.root());
    ASSERT_EQ(verify.status, 0) << verify.err;
    double test = 0, rand = 0;
    parseRatios(verify.out, test, rand);
    EXPECT_GE(test, rand) << verify.out;
    EXPECT_GT(test, 0.95) << verify.out;
  }
}

// The shipped example is exactly what the generator makes of its options, on this
// machine as on the one that made it.
TEST(Experiment, ShippedExampleIsReproduced) {
  const std::filesystem::path examples = EXAMPLES_DIR;
  std::ifstream optionsFile(examples / "generator-options");
  std::vector<std::string> options;
  for (std::string word; optionsFile >> word;) options.push_back(word);
  options.push_back("--write-config");
  ScratchDir dir;
  const ProgramResult generate = runProgram(RAVLEK_GEN, dir.root(), options);
  ASSERT_EQ(generate.status, 0) << generate.err;
  for (const char* file : {"demo.data", "demo.real", "demo.rand", "rundm.ini", "k"}) {
    std::ifstream shipped(examples / file, std::ios::binary);
    std::ostringstream text;
    text << shipped.rdbuf();
    EXPECT_EQ(dir.read(file), text.str()) << file;
  }
}

}  // namespace
