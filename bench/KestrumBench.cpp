// kestrum --measures at the largest K it takes: 8192 clusters over 100,000 objects of one
// sample each. The compared clusterings are the real one under other cluster numbers with
// a share of the objects moved to random clusters, so that the table has far more
// non-empty cells than rows and the matching's searches reach across many clusters.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Accuracy.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t clusters = 8192;
constexpr uint32_t objects = 100000;

// A result file of dimension 1: `clusterOf` per object, centroids at the cluster numbers.
void writeResult(const std::string& path, const std::vector<uint32_t>& clusterOf) {
  std::ofstream out(path);
  out << objects << "\t1\t" << clusters << "\t0\n";
  for (uint32_t c = 0; c < clusters; ++c) out << "C" << c << "\t0\t" << c << "\t\n";
  for (uint32_t i = 0; i < objects; ++i) {
    out << i << "\t1\t1\n\t" << clusterOf[i] << "\t" << i << "\t" << i << "\t1\n";
  }
}

// The real clustering renumbered by a random permutation, `moved` of the objects in a
// random cluster instead.
std::vector<uint32_t> comparedClustering(const std::vector<uint32_t>& real, double moved,
                                         uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> permutation(clusters);
  for (uint32_t c = 0; c < clusters; ++c) permutation[c] = c;
  std::shuffle(permutation.begin(), permutation.end(), random);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<uint32_t> anyCluster(0, clusters - 1);
  std::vector<uint32_t> compared(objects);
  for (uint32_t i = 0; i < objects; ++i) {
    compared[i] = unit(random) < moved ? anyCluster(random) : permutation[real[i]];
  }
  return compared;
}

ResultNames writeFiles(double moved) {
  const fs::path directory = fs::temp_directory_path() / "kestrum_bench";
  fs::create_directories(directory);
  std::vector<uint32_t> real(objects);
  for (uint32_t i = 0; i < objects; ++i) real[i] = i % clusters;
  const ResultNames names{(directory / "test.ret").string(), (directory / "real.ret").string(),
                          (directory / "rand.ret").string()};
  writeResult(names.real, real);
  writeResult(names.test, comparedClustering(real, moved, 1));
  writeResult(names.rand, comparedClustering(real, moved, 2));
  return names;
}

// One whole measurement of both compared files, as kestrum --measures makes it; the
// argument is the percentage of objects moved.
void measuresAtLargestK(benchmark::State& state) {
  const ResultNames names = writeFiles(static_cast<double>(state.range(0)) / 100);
  for (auto _ : state) {
    const AccuracyRatios ratios = measureAccuracy(names, true);
    benchmark::DoNotOptimize(ratios.testAgreement->bestMatch);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(measuresAtLargestK)->Arg(0)->Arg(5)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
