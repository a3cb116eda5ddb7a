/*
 * Writes a synthetic text dataset of clustered objects and returns its path, reusing a file that
 * already exists. All values come from one generator with a fixed seed, so adding, dropping or
 * moving a draw changes everything after it.
 */
#include "BenchDataset.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// splitmix64: small, fast and the same everywhere.
struct Sequence {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [-1, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-52 - 1.0; }
};

void writeDataset(const BenchDatasetShape& shape, const std::string& path) {
  // The final name appears only through the rename below, because a later run accepts whatever
  // exists there; the process id keeps simultaneous writers apart.
  const std::string partial = path + ".partial" + std::to_string(::getpid());
  std::FILE* out = std::fopen(partial.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("cannot write " + partial);
  Sequence random{42};
  std::fprintf(out, "%u %u\n", shape.objects, shape.dimension);
  uint64_t sampleId = 0;
  for (uint32_t i = 0; i < shape.objects; ++i) {
    const uint32_t blob = static_cast<uint32_t>(random.next() % shape.clusters);
    std::fprintf(out, "%u %u 1\n", i, shape.samples);
    double centre[64];
    for (uint32_t l = 0; l < shape.dimension && l < 64; ++l) {
      // Blob 2 centres near 20, -20, 20 and so on, each shifted by up to 3.
      centre[l] = 10.0 * blob * (l % 2 == 0 ? 1 : -1) + 3.0 * random.unit();
    }
    for (uint32_t s = 0; s < shape.samples; ++s) {
      std::fprintf(out, "%llu", static_cast<unsigned long long>(sampleId++));
      for (uint32_t l = 0; l < shape.dimension; ++l) {
        // Dimensions past 64 reuse the first 64 centres.
        std::fprintf(out, " %.6g", centre[l % 64] + random.unit());
      }
      std::fprintf(out, " %.6g\n", 1.0 / shape.samples);
    }
  }
  // fclose flushes the buffer, so a full disk may show only here.
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + partial);
  std::filesystem::rename(partial, path);
}

}  // namespace

std::string benchDataset(const BenchDatasetShape& shape) {
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("ravlek-bench-" + std::to_string(shape.objects) + "x" + std::to_string(shape.dimension) +
        "x" + std::to_string(shape.samples) + "k" + std::to_string(shape.clusters) + ".txt"))
          .string();
  if (!std::filesystem::exists(path)) writeDataset(shape, path);
  return path;
}
