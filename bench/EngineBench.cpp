#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

#include "BenchDataset.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

enum Variant : int64_t { sample, object, pruned, expectedPoint };

void runVariant(Variant variant, UKMeans& run, UData& reader) {
  switch (variant) {
    case sample:
      return run.runBySample(reader);
    case object:
      return run.runByObject(reader);
    case pruned:
      return run.runWithPruning(reader);
    case expectedPoint:
      return run.runByExpectedPoint(reader);
  }
}

// One whole run of a variant (seeding, preparation, every pass) on the benchmark dataset,
// with the reader opened outside the timing. Arguments: variant, K.
void wholeRun(benchmark::State& state) {
  const Variant variant = static_cast<Variant>(state.range(0));
  const uint32_t k = static_cast<uint32_t>(state.range(1));
  UData reader(benchDataset());
  // The pruned run's "prun:" line stays off the report.
  std::ostringstream printed;
  std::streambuf* console = std::cout.rdbuf(printed.rdbuf());
  uint64_t passes = 0;
  for (auto _ : state) {
    UKMeans run(k);
    runVariant(variant, run, reader);
    passes += run.passCount();
    benchmark::DoNotOptimize(run.getTotalCost());
  }
  std::cout.rdbuf(console);
  state.counters["passes"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
  // Seconds per pass, seeding and preparation included.
  state.counters["time_per_pass"] = benchmark::Counter(
      static_cast<double>(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void variantsAndK(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"variant", "K"});
  for (const int64_t variant : {sample, object, pruned, expectedPoint}) {
    for (const int64_t k : {8, 32}) benchmark->Args({variant, k});
  }
}

}  // namespace

BENCHMARK(wholeRun)->Apply(variantsAndK)->Unit(benchmark::kSecond)->Iterations(1);
