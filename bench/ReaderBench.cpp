#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "BenchDataset.h"
#include "UData.h"

namespace {

void setBytesProcessed(benchmark::State& state, const std::string& path) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}

// One full pass of the dataset reader, as every clustering pass makes it.
void readerPass(benchmark::State& state) {
  const std::string path = benchDataset();
  UData data(path);
  UObject object(0, 0, 0, 1.0);
  for (auto _ : state) {
    double sum = 0;
    data.rewind();
    while (data.hasNext()) {
      object = data.readNext(object);
      sum += object.sample(0).coordinate(0);
    }
    benchmark::DoNotOptimize(sum);
  }
  setBytesProcessed(state, path);
}

// The same pass through formatted stream extraction, number by number.
void streamExtractionPass(benchmark::State& state) {
  const std::string path = benchDataset();
  for (auto _ : state) {
    std::ifstream in(path);
    uint32_t objects = 0, dimension = 0;
    in >> objects >> dimension;
    UObject object(0, 0, 0, 1.0);
    object.setDimension(dimension);
    double sum = 0;
    for (uint32_t i = 0; i < objects; ++i) {
      in >> object;
      sum += object.sample(0).coordinate(0);
    }
    benchmark::DoNotOptimize(sum);
  }
  setBytesProcessed(state, path);
}

}  // namespace

BENCHMARK(readerPass)->Unit(benchmark::kMillisecond);
BENCHMARK(streamExtractionPass)->Unit(benchmark::kMillisecond);
