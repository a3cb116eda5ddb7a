/*
 * Runs the generator in process on synthetic clusters or small tables, then reads back the files
 * it wrote. The three datasets belong together row by row: object i has its exact point in .real,
 * one draw around that point in .rand and its samples in .data. Tests pass options through
 * generate, which returns the notes, and readDataset turns a file into objects to compare. Some
 * tests run the generator repeatedly under one name, so they read each result before the next run
 * replaces it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "ExactPoints.h"
#include "ExpectFailure.h"
#include "Failure.h"
#include "Generator.h"
#include "GeneratorOptions.h"
#include "RandomSource.h"
#include "ScratchDir.h"
#include "SyntheticClusters.h"
#include "UData.h"
#include "UObject.h"
#include "UncertainDatasetWriter.h"

namespace {

std::string generate(const ScratchDir& dir, std::vector<std::string> arguments) {
  // The list is a copy, so adding the directory leaves the caller's arguments alone.
  arguments.push_back("--output-dir=" + dir.root().string());
  std::ostringstream notes;
  Generator(GeneratorOptions::from(CommandLine(GeneratorOptions::programSpec(), arguments)))
      .run(notes);
  return notes.str();
}

// Every object of a dataset file, read by the clustering programs' own reader.
std::vector<UObject> readDataset(const std::string& path, uint32_t dimension) {
  UData data(path);
  EXPECT_EQ(data.getDimension(), dimension) << path;
  std::vector<UObject> objects;
  UObject holder;
  while (data.hasNext()) objects.push_back(data.readNext(holder));
  return objects;
}

void expectObjectShape(const UObject& object, uint32_t id, uint32_t samples, double probability) {
  EXPECT_EQ(object.getId(), id);
  EXPECT_EQ(object.getProbability(), 1.0);
  // An ASSERT in a helper leaves only the helper: the loop below is skipped, but the calling test
  // goes on.
  ASSERT_EQ(object.getSampleCount(), samples);
  for (uint32_t s = 0; s < samples; ++s) {
    // Sample ids run on across the objects: with 4 samples each, sample 2 of object 3 has id 3 * 4
    // + 2 = 14. Widening comes first so that the product cannot wrap at 32 bits.
    EXPECT_EQ(object.sample(s).getId(), uint64_t{id} * samples + s);
    EXPECT_EQ(object.sample(s).getProbability(), probability);
  }
}

// The uniform model's box around `centre`, rounded as the generator rounds its sums.
void expectInBox(float value, float centre, double radius) {
  // Rounding keeps order, so a sum within the exact bounds stays within the rounded ones. Compared
  // with the unrounded double, a value rounded outwards at the edge would fail.
  EXPECT_GE(value, static_cast<float>(centre - radius)) << "centre " << centre;
  EXPECT_LE(value, static_cast<float>(centre + radius)) << "centre " << centre;
}

TEST(Generator, WritesThreeDatasetsThatReadBackAsPromised) {
  constexpr uint32_t points = 40, dimension = 3, samples = 4;
  constexpr double radius = 0.02;
  // The same seed as --seed=7 below. The command line has no counterpart for the 3 and the 0.05
  // passed next, so they must agree with what the generator uses by default.
  RandomSource random(7);
  const ExactPoints exact = makeSyntheticClusters(points, 3, dimension, 0.05, random);
  for (const char* model : {"uniform", "gaussian"}) {
    SCOPED_TRACE(model);
    ScratchDir dir;
    EXPECT_EQ(generate(dir, {"--synthetic", "--points=40", "--dimension=3", "--samples=4",
                             "--seed=7", "--radius=0.02", "--model", model, "--name=set"}),
              "");
    const std::vector<UObject> real = readDataset(dir.path("set.real"), dimension);
    const std::vector<UObject> rand = readDataset(dir.path("set.rand"), dimension);
    const std::vector<UObject> data = readDataset(dir.path("set.data"), dimension);
    ASSERT_EQ(real.size(), points);
    ASSERT_EQ(rand.size(), points);
    ASSERT_EQ(data.size(), points);
    bool anyOffset = false;
    for (uint32_t i = 0; i < points; ++i) {
      expectObjectShape(real[i], i, 1, 1.0);
      expectObjectShape(rand[i], i, 1, 1.0);
      expectObjectShape(data[i], i, samples, 0.25);
      for (uint32_t d = 0; d < dimension; ++d) {
        const float point = real[i].sample(0).coordinate(d);
        const float reported = rand[i].sample(0).coordinate(d);
        EXPECT_EQ(point, exact.row(i)[d]);  // written so that it reads back exactly
        // Guards against a rand file that merely copies the real one. A single draw may round back
        // to its point, so one difference anywhere is enough.
        anyOffset = anyOffset || reported != point;
        // Gaussian draws have no bound, so only the uniform model can be held to a box.
        if (model == std::string_view("uniform")) {
          expectInBox(reported, point, radius);
          for (uint32_t s = 0; s < samples; ++s) {
            expectInBox(data[i].sample(s).coordinate(d), reported, radius);
          }
        }
      }
    }
    EXPECT_TRUE(anyOffset);
  }
}

TEST(Generator, RelativeRadiusFollowsEachColumnsRange) {
  ScratchDir dir;
  dir.write("in.csv", "c,x\n5,0\n5,10\n5,4\n");
  // The second column spans 0 to 10, so a relative radius of 0.1 becomes 1.0 there, while the
  // first column gets 0.1 * 0 = 0.
  generate(dir, {"--input", dir.path("in.csv"), "--relative-radius", "0.1", "--samples=50"});
  const std::vector<UObject> data = readDataset(dir.path("in.data"), 2);
  const std::vector<UObject> rand = readDataset(dir.path("in.rand"), 2);
  ASSERT_EQ(data.size(), 3u);
  bool spread = false;
  for (size_t i = 0; i < data.size(); ++i) {
    const float reported = rand[i].sample(0).coordinate(1);
    for (uint32_t s = 0; s < 50; ++s) {
      EXPECT_EQ(data[i].sample(s).coordinate(0), 5.0f);  // a constant column has no range
      expectInBox(data[i].sample(s).coordinate(1), reported, 1.0);
      // Shows that the radius is used in full: a radius of 0.1, not scaled by the range, would
      // keep each sample within 0.1 of its centre and pass the box check as well.
      spread = spread || std::abs(data[i].sample(s).coordinate(1) - reported) > 0.5f;
    }
  }
  EXPECT_TRUE(spread);
}

// Around the exact point, the mean of an object's samples estimates the exact point better
// than the one reported draw does; the real and rand files do not depend on the choice.
TEST(Generator, SamplesAroundTheExactPointKeepRealAndRandAndCentreOnThePoint) {
  constexpr uint32_t points = 50, dimension = 2, samples = 8;
  const auto run = [](const ScratchDir& dir, const char* centre) {
    // The dimension is left to the default, which must be the 2 that readDataset checks below.
    generate(dir, {"--synthetic", "--points=50", "--samples=8", "--seed=11", "--radius=0.1",
                   "--model=gaussian", "--name=set", std::string("--samples-around=") + centre});
  };
  ScratchDir reported, exact;
  run(reported, "reported");
  run(exact, "exact");
  // Whole files are compared as text, so the choice of centre must not shift the random draws that
  // go into real and rand.
  EXPECT_EQ(exact.read("set.real"), reported.read("set.real"));
  EXPECT_EQ(exact.read("set.rand"), reported.read("set.rand"));
  EXPECT_NE(exact.read("set.data"), reported.read("set.data"));

  const std::vector<UObject> real = readDataset(exact.path("set.real"), dimension);
  const std::vector<UObject> rand = readDataset(exact.path("set.rand"), dimension);
  const std::vector<UObject> data = readDataset(exact.path("set.data"), dimension);
  ASSERT_EQ(data.size(), points);
  // Around the exact point, the mean of 8 draws deviates by about 1 / sqrt(8) = 0.35 of one draw.
  // Around the reported point it would also carry that point's error, for a ratio near 1. Summing
  // over 50 * 2 coordinates keeps chance from blurring the two.
  double meanError = 0, reportedError = 0;
  for (uint32_t i = 0; i < points; ++i) {
    for (uint32_t d = 0; d < dimension; ++d) {
      double mean = 0;
      for (uint32_t s = 0; s < samples; ++s) mean += data[i].sample(s).coordinate(d) / samples;
      const double point = real[i].sample(0).coordinate(d);
      meanError += std::abs(mean - point);
      reportedError += std::abs(rand[i].sample(0).coordinate(d) - point);
    }
  }
  // With eight samples the mean's error is about a third of one draw's.
  EXPECT_LT(meanError, 0.6 * reportedError);
}

// Scaling comes before the uncertainty: the real file holds the scaled points, and a
// relative radius is a fraction of the scaled range.
TEST(Generator, ScalesColumnsBeforeTheUncertaintyIsApplied) {
  ScratchDir dir;
  // Mean 5 and population standard deviation 2 in x; y is constant.
  dir.write("in.csv", "x,y\n2,7\n4,7\n4,7\n4,7\n5,7\n5,7\n7,7\n9,7\n");
  // By hand for x: zscore gives (2 - 5) / 2 = -1.5 and (9 - 5) / 2 = 2; minmax gives (4 - 2) / (9
  // - 2) = 2 / 7.
  const struct {
    const char* scale;
    std::vector<float> x;
  } cases[] = {
      {"zscore", {-1.5f, -0.5f, -0.5f, -0.5f, 0, 0, 1, 2}},
      {"minmax", {0, 2 / 7.0f, 2 / 7.0f, 2 / 7.0f, 3 / 7.0f, 3 / 7.0f, 5 / 7.0f, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    generate(dir, {"--input", dir.path("in.csv"), "--scale", c.scale, "--relative-radius=0.1",
                   "--samples=20"});
    const std::vector<UObject> real = readDataset(dir.path("in.real"), 2);
    const std::vector<UObject> data = readDataset(dir.path("in.data"), 2);
    const std::vector<UObject> rand = readDataset(dir.path("in.rand"), 2);
    ASSERT_EQ(real.size(), c.x.size());
    // The expected values ascend, so last minus first is the range: 3.5 after zscore, for a radius
    // of 0.35, and 1 after minmax, for a radius of 0.1.
    const double range = c.x.back() - c.x.front();
    for (size_t i = 0; i < real.size(); ++i) {
      EXPECT_EQ(real[i].sample(0).coordinate(0), c.x[i]) << i;
      // A constant column has neither deviation nor range to divide by; both scales turn it into
      // zeros.
      EXPECT_EQ(real[i].sample(0).coordinate(1), 0.0f) << i;
      for (uint32_t s = 0; s < 20; ++s) {
        expectInBox(data[i].sample(s).coordinate(0), rand[i].sample(0).coordinate(0), 0.1 * range);
      }
    }
  }
}

TEST(Generator, RefusesWhatCannotBeWrittenSoundly) {
  ScratchDir dir;
  // Both values fit a float, whose limit is about 3.4e38, but 3e38 plus the radius of 1e38 does
  // not.
  dir.write("big.csv", "3e38\n-3e38\n");
  expectFailure(
      [&] {
        generate(dir, {"--input", dir.path("big.csv"), "--radius=1e38"});
      },
      Failure::badInput, "lies beyond the range of a 32-bit float");

  // An input named like an output file stays as it is.
  const std::string input = dir.write("x.data", "1\n2\n");
  // The dataset name comes from the input's name, so x.data would be an output as well. The
  // refusal has to come before that file is opened for writing, or its content would be lost.
  expectFailure(
      [&] {
        generate(dir, {"--input", input});
      },
      Failure::badInput, "output file would overwrite the input file");
  EXPECT_EQ(dir.read("x.data"), "1\n2\n");

  // A directory in the place of an output file makes its creation fail whatever permissions the
  // tests run with.
  std::filesystem::create_directory(dir.root() / "blocked.real");
  expectFailure(
      [&] {
        generate(dir, {"--synthetic", "--name=blocked"});
      },
      Failure::cannotWrite, "cannot create: Is a directory: /blocked.real", dir.root().string());

  ExactPoints two({"x"});
  const float row[] = {1};
  two.append(row);
  two.append(row);
  const UncertaintyModel model(UncertaintyModel::Shape::uniform, {0.0});
  // Two objects of 2^31 + 1 samples need 2^32 + 2 ids, two more than 32 bits can number.
  // Constructing the writer is enough to be refused.
  expectFailure([&] { UncertainDatasetWriter(two, model, (uint32_t{1} << 31) + 1); },
                Failure::badInput, "more samples than 32-bit sample ids can number");
}

}  // namespace
