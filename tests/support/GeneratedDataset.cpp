/*
 * Builds dataset texts from a seeded generator, so equal shapes give equal bytes. generatedDataset
 * picks the plain or the varied writer, and both draw from a single Sequence in a fixed order. An
 * added, removed or reordered draw therefore changes everything that comes after it.
 * benchmarkDataset puts one fixed plain shape through the same path and keeps the result on disk
 * for later runs.
 */
#include "GeneratedDataset.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {

// splitmix64: small and the same everywhere.
struct Sequence {
  uint64_t state;
  uint64_t next() {
    // Unsigned arithmetic wraps modulo 2^64, which is what keeps the sequence the same everywhere.
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }
  // Dropping 11 bits leaves 53, as many as a double's significand holds, so the conversion is
  // exact and the result stays below 1.
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
  // Uniform in [-1, 1).
  double symmetric() { return static_cast<double>(next() >> 11) * 0x1p-52 - 1.0; }
};

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Mostly plain coordinates around the blob's centre, now and then an odd notation.
std::string coordinate(Sequence& random, double centre) {
  // Each odd notation comes up about once in 40 coordinates, and the other 35 values take the
  // default. Some cases draw a second number and some do not, so the choice made here also shifts
  // the later draws.
  switch (random.below(40)) {
    case 0:
      return "-0";
    case 1:
      return "1e-41";  // a subnormal float
    case 2:
      return format("%+.3e", centre + random.unit());
    case 3:
      return format("%.17g", centre + random.unit());  // more digits than a float holds
    case 4:
      return std::to_string(static_cast<int>(centre));
    default:
      return format("%.6g", centre + 2 * random.unit() - 1);
  }
}

void appendf(std::string& text, const char* pattern, double value) {
  text += format(pattern, value);
}

std::string plainDataset(const DatasetShape& shape) {
  Sequence random{shape.seed};
  std::string text = std::to_string(shape.objects) + " " + std::to_string(shape.dimension) + "\n";
  const std::string probability = format(" %.6g\n", 1.0 / shape.maxSamples);
  std::vector<double> centre(shape.dimension);
  uint64_t sampleId = 0;
  for (uint32_t i = 0; i < shape.objects; ++i) {
    const uint32_t blob = static_cast<uint32_t>(random.next() % shape.clusters);
    text += std::to_string(i) + " " + std::to_string(shape.maxSamples) + " 1\n";
    for (uint32_t l = 0; l < shape.dimension; ++l) {
      // Blob 2 in dimension 4 is centred on 20, -20, 20, -20. Each object then moves up to 3 from
      // there per coordinate, and its samples up to 1 from the object.
      centre[l] = 10.0 * blob * (l % 2 == 0 ? 1 : -1) + 3.0 * random.symmetric();
    }
    for (uint32_t s = 0; s < shape.maxSamples; ++s) {
      text += std::to_string(sampleId++);
      for (uint32_t l = 0; l < shape.dimension; ++l)
        appendf(text, " %.6g", centre[l] + random.symmetric());
      text += probability;
    }
  }
  return text;
}

std::string variedDataset(const DatasetShape& shape) {
  Sequence random{shape.seed};
  std::string text = std::to_string(shape.objects) + " " + std::to_string(shape.dimension) + "\n";
  uint64_t sampleId = random.below(3);
  for (uint32_t i = 0; i < shape.objects; ++i) {
    uint32_t samples = 1 + random.below(shape.maxSamples);
    // The draw sits behind both conditions, so a shape without emptyObjects uses up no number
    // here.
    if (shape.emptyObjects && i > 0 && random.below(10) == 0) samples = 0;
    const uint32_t blob = random.below(shape.clusters);
    text += std::to_string(i) + " " + std::to_string(samples) + " " +
            format("%.9g", 0.5 + random.unit() / 2) + "\n";
    // Sample probabilities sum to about 1, as the clustering expects of real data.
    std::vector<double> weights(samples);
    double weightSum = 0;
    // Weights lie in [0.5, 1.5) and are divided by their sum below: 0.5 and 1.0 become 1/3 and
    // 2/3. An object without samples has a sum of 0, but then the loop that divides does not run.
    for (double& weight : weights) weightSum += weight = 0.5 + random.unit();
    for (uint32_t s = 0; s < samples; ++s) {
      // Steps of 1 to 3 keep the ids strictly increasing while leaving gaps.
      sampleId += 1 + random.below(3);
      text += std::to_string(sampleId);
      for (uint32_t l = 0; l < shape.dimension; ++l) {
        text += ' ';
        text += coordinate(random, 10.0 * blob * (l % 2 == 0 ? 1 : -1));
      }
      text += ' ' + format("%.17g", weights[s] / weightSum) + "\n";
    }
  }
  return text;
}
}  // namespace

std::string generatedDataset(const DatasetShape& shape) {
  return shape.plain ? plainDataset(shape) : variedDataset(shape);
}

std::string benchmarkDataset() {
  DatasetShape shape;
  shape.objects = 100000;
  shape.dimension = 4;
  shape.maxSamples = 10;
  shape.clusters = 8;
  shape.seed = 42;
  shape.plain = true;
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "ravlek-bench-100000x4x10k8.txt";
  // An existing file is taken by its name alone, so after a change to the shape, the seed or the
  // generator the old file has to go or the name has to change.
  if (std::filesystem::exists(path)) return path.string();
  // The process id keeps simultaneous runs from writing into the same partial file. The rename
  // then shows other runs either no file or a whole one.
  const std::string partial = path.string() + ".partial" + std::to_string(::getpid());
  std::FILE* out = std::fopen(partial.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("cannot write " + partial);
  const std::string text = generatedDataset(shape);
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose comes first in the condition so that the file is closed even after a short write. It
  // also reports errors that surface only when the buffer is flushed.
  if (std::fclose(out) != 0 || !written) throw std::runtime_error("cannot write " + partial);
  std::filesystem::rename(partial, path);
  return path.string();
}
