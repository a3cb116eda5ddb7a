#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "GeneratedDataset.h"
#include "ResultWriter.h"
#include "RunVariant.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

UData::Settings spillSetting(bool enabled) {
  UData::Settings settings;
  settings.spill.enabled = enabled;
  return settings;
}

// What the variant D program does from opening the dataset to the end of the
// clustering: arguments K and whether the spill file is on, side by side.
void clusteringRunD(benchmark::State& state) {
  const std::string path = benchmarkDataset();
  const uint32_t k = static_cast<uint32_t>(state.range(0));
  uint32_t passes = 0;
  for (auto _ : state) {
    UData reader(path, spillSetting(state.range(1) != 0));
    reader.loadRecords(0);
    UKMeans run(k);
    passes = runVariantOf('D').cluster(run, reader, RunSettings()).passes;
    benchmark::DoNotOptimize(run.getTotalCost());
  }
  state.counters["passes"] = passes;
}

// The same and then the result file, which reads the dataset once more and writes all of
// it as text.
void wholeRunD(benchmark::State& state) {
  const std::string path = benchmarkDataset();
  const std::string resultPath =
      (std::filesystem::temp_directory_path() / "ravlek-bench-run.ret").string();
  const uint32_t k = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    UData reader(path, spillSetting(state.range(1) != 0));
    reader.loadRecords(0);
    UKMeans run(k);
    runVariantOf('D').cluster(run, reader, RunSettings());
    std::ofstream result(resultPath, std::ios::trunc);
    ResultWriter(run, reader).write(result);
  }
  std::filesystem::remove(resultPath);
}

}  // namespace

BENCHMARK(clusteringRunD)
    ->ArgNames({"k", "spill"})
    ->ArgsProduct({{8, 32}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(wholeRunD)
    ->ArgNames({"k", "spill"})
    ->ArgsProduct({{8, 32}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
