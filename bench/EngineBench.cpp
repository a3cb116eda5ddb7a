#include <benchmark/benchmark.h>

#include <iterator>

#include "GeneratedDataset.h"
#include "RunVariant.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

// One whole run of a variant (seeding, preparation, every pass) on the benchmark dataset,
// with the reader opened outside the timing. Arguments: variant, K.
void wholeRun(benchmark::State& state) {
  const RunVariant& variant = runVariants[state.range(0)];
  const uint32_t k = static_cast<uint32_t>(state.range(1));
  UData reader(benchmarkDataset());
  uint64_t passes = 0;
  for (auto _ : state) {
    UKMeans run(k);
    passes += variant.run(run, reader, RunSettings()).passes;
    benchmark::DoNotOptimize(run.getTotalCost());
  }
  state.counters["passes"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
  // Seconds per pass, seeding and preparation included.
  state.counters["time_per_pass"] = benchmark::Counter(
      static_cast<double>(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: the variant's row in the table (A, B, C, D), and K.
void variantsAndK(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"variant", "K"});
  for (int64_t variant = 0; variant < static_cast<int64_t>(std::size(runVariants)); ++variant) {
    for (const int64_t k : {8, 32}) benchmark->Args({variant, k});
  }
}

}  // namespace

BENCHMARK(wholeRun)->Apply(variantsAndK)->Unit(benchmark::kSecond)->Iterations(1);
