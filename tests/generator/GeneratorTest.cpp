#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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
  arguments.push_back("--output-dir=" + dir.root().string());
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::ostringstream notes;
  Generator(GeneratorOptions::parse(views)).run(notes);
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
  ASSERT_EQ(object.getSampleCount(), samples);
  for (uint32_t s = 0; s < samples; ++s) {
    EXPECT_EQ(object.sample(s).getId(), uint64_t{id} * samples + s);
    EXPECT_EQ(object.sample(s).getProbability(), probability);
  }
}

// The uniform model's box around `centre`, rounded as the generator rounds its sums.
void expectInBox(float value, float centre, double radius) {
  EXPECT_GE(value, static_cast<float>(centre - radius)) << "centre " << centre;
  EXPECT_LE(value, static_cast<float>(centre + radius)) << "centre " << centre;
}

TEST(Generator, WritesThreeDatasetsThatReadBackAsPromised) {
  constexpr uint32_t points = 40, dimension = 3, samples = 4;
  constexpr double radius = 0.02;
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
        anyOffset = anyOffset || reported != point;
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
      spread = spread || std::abs(data[i].sample(s).coordinate(1) - reported) > 0.5f;
    }
  }
  EXPECT_TRUE(spread);
}

TEST(Generator, RefusesWhatCannotBeWrittenSoundly) {
  ScratchDir dir;
  dir.write("big.csv", "3e38\n-3e38\n");
  expectFailure(
      [&] {
        generate(dir, {"--input", dir.path("big.csv"), "--radius=1e38"});
      },
      Failure::badInput, "lies beyond the range of a 32-bit float");

  // An input named like an output file stays as it is.
  const std::string input = dir.write("x.data", "1\n2\n");
  expectFailure(
      [&] {
        generate(dir, {"--input", input});
      },
      Failure::badInput, "output file would overwrite the input file");
  EXPECT_EQ(dir.read("x.data"), "1\n2\n");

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
  expectFailure([&] { UncertainDatasetWriter(two, model, (uint32_t{1} << 31) + 1); },
                Failure::badInput, "more samples than 32-bit sample ids can number");
}

}  // namespace
