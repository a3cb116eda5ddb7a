#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "AvailableCores.h"
#include "GeneratedDataset.h"
#include "RunVariant.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

// The machine's CPU time so far, and the part of it a hypervisor gave to others (steal),
// in clock ticks, from the first line of /proc/stat; nothing where there is none.
struct CpuTicks {
  uint64_t total = 0;
  uint64_t stolen = 0;
};
std::optional<CpuTicks> readCpuTicks() {
  std::ifstream stat("/proc/stat");
  std::string label;
  if (!(stat >> label) || label != "cpu") return std::nullopt;
  CpuTicks ticks;
  // user nice system idle iowait irq softirq steal
  for (int field = 0; field < 8; ++field) {
    uint64_t value = 0;
    if (!(stat >> value)) return std::nullopt;
    ticks.total += value;
    if (field == 7) ticks.stolen = value;
  }
  return ticks;
}

// One whole run of a variant (seeding, preparation, every pass) on the benchmark dataset,
// with the reader opened outside the timing. Arguments: variant, K.
void wholeRun(benchmark::State& state) {
  const RunVariant& variant = runVariants[state.range(0)];
  const uint32_t k = static_cast<uint32_t>(state.range(1));
  UData reader(benchmarkDataset());
  uint64_t passes = 0;
  for (auto _ : state) {
    // As the programs load it, inside the timing: a later iteration finds it loaded.
    reader.loadRecords(0);
    UKMeans run(k);
    passes += variant.cluster(run, reader, RunSettings()).passes;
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

// The passes with a given number of threads, the records already in memory (the text is
// parsed outside the timing), so that the curve over the thread counts shows how the pass
// work scales. Arguments: variant, K, threads. Besides the whole run, `later_pass` is
// the pass work alone: the seconds from the end of the first pass to the end of the last,
// per pass, without the seeding, the preparation and what follows the last pass;
// `median_pass` is the median of those passes, each from the end of the pass before, which
// a pass that lost a core for a while to another guest of the host moves little; and
// `host_steal` is the share of the machine's CPU time that the host gave to others
// meanwhile (on a virtual machine).
void passScaling(benchmark::State& state) {
  const RunVariant& variant = runVariants[state.range(0)];
  const uint32_t k = static_cast<uint32_t>(state.range(1));
  RunSettings settings;
  settings.threads = static_cast<uint32_t>(state.range(2));
  using Clock = std::chrono::steady_clock;
  // Every pass after the first, each from the end of the one before.
  Clock::time_point lastPassEnd;
  std::vector<double> laterPassTimes;
  settings.onPass = [&](const PassReport& report) {
    const Clock::time_point now = Clock::now();
    if (report.pass > 1) {
      laterPassTimes.push_back(std::chrono::duration<double>(now - lastPassEnd).count());
    }
    lastPassEnd = now;
  };
  UData reader(benchmarkDataset());
  reader.loadRecords(0);
  uint64_t passes = 0;
  const std::optional<CpuTicks> ticksBefore = readCpuTicks();
  for (auto _ : state) {
    UKMeans run(k);
    passes += variant.cluster(run, reader, settings).passes;
    benchmark::DoNotOptimize(run.getTotalCost());
  }
  state.counters["passes"] = static_cast<double>(passes) / static_cast<double>(state.iterations());
  state.counters["time_per_pass"] = benchmark::Counter(
      static_cast<double>(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (!laterPassTimes.empty()) {
    state.counters["later_pass"] =
        std::accumulate(laterPassTimes.begin(), laterPassTimes.end(), 0.0) /
        static_cast<double>(laterPassTimes.size());
    const auto middle = laterPassTimes.begin() + laterPassTimes.size() / 2;
    std::nth_element(laterPassTimes.begin(), middle, laterPassTimes.end());
    state.counters["median_pass"] = *middle;
  }
  // On a shared virtual machine the curve is only as good as the cores the host left us.
  const std::optional<CpuTicks> ticksAfter = readCpuTicks();
  if (ticksBefore && ticksAfter && ticksAfter->total > ticksBefore->total) {
    state.counters["host_steal"] = static_cast<double>(ticksAfter->stolen - ticksBefore->stolen) /
                                   static_cast<double>(ticksAfter->total - ticksBefore->total);
  }
}

// Variants A, B and D (C's pruning is its own), K 8 and 32, 1 thread to every core.
void variantsKAndThreads(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"variant", "K", "threads"});
  const int64_t cores = availableCores();
  for (int64_t variant = 0; variant < static_cast<int64_t>(std::size(runVariants)); ++variant) {
    if (runVariants[variant].letter == 'C') continue;
    for (const int64_t k : {8, 32}) {
      for (int64_t threads = 1; threads < cores; threads *= 2) {
        benchmark->Args({variant, k, threads});
      }
      benchmark->Args({variant, k, cores});
    }
  }
}

}  // namespace

BENCHMARK(wholeRun)->Apply(variantsAndK)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(passScaling)
    ->Apply(variantsKAndThreads)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
