#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "DatasetInput.h"
#include "GeneratedDataset.h"
#include "OutputFile.h"
#include "SpooledDataset.h"
#include "TableDataset.h"
#include "UData.h"

namespace {

void setBytesProcessed(benchmark::State& state, const std::string& path) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}

UData::Settings spillOff() {
  UData::Settings settings;
  settings.spill.enabled = false;
  return settings;
}

double fullPass(UData& data, UObject& object) {
  double sum = 0;
  data.rewind();
  while (data.hasNext()) {
    object = data.readNext(object);
    sum += object.sample(0).coordinate(0);
  }
  return sum;
}

// One full pass of the dataset reader parsing the text, as every clustering pass made
// it before the spill file.
void textPass(benchmark::State& state) {
  const std::string path = benchmarkDataset();
  UData data(path, spillOff());
  UObject object(0, 0, 0, 1.0);
  for (auto _ : state) benchmark::DoNotOptimize(fullPass(data, object));
  setBytesProcessed(state, path);
}

// The first pass with the spill file: parsing plus writing the binary copy.
void firstPassWritingSpill(benchmark::State& state) {
  const std::string path = benchmarkDataset();
  for (auto _ : state) {
    UData data(path, UData::Settings{});
    UObject object(0, 0, 0, 1.0);
    benchmark::DoNotOptimize(fullPass(data, object));
    data.rewind();  // includes writing out what is still buffered
  }
  setBytesProcessed(state, path);
}

// Every pass after the first, read back from the spill file.
void passFromSpill(benchmark::State& state) {
  const std::string path = benchmarkDataset();
  UData data(path, UData::Settings{});
  UObject object(0, 0, 0, 1.0);
  fullPass(data, object);
  if (data.getSpilledCount() != data.getObjectCount()) {
    state.SkipWithError("the spill file does not hold the dataset");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(fullPass(data, object));
  setBytesProcessed(state, path);
}

// The dataset RAVLEK_BENCH_DATASET names, else the benchmark dataset: the parse's speed
// depends on the shape of the objects (100 samples each parse unlike 10).
std::string loadedDataset() {
  const char* path = std::getenv("RAVLEK_BENCH_DATASET");
  return path != nullptr && *path != '\0' ? std::string(path) : benchmarkDataset();
}

// Every record into memory, as a run loads them before seeding: on one thread the serial
// reader's pass, on more the parallel load.
void loadRecords(benchmark::State& state) {
  const std::string path = loadedDataset();
  UData::Settings settings = spillOff();
  settings.recordMemory = uint64_t{1} << 30;
  for (auto _ : state) {
    UData data(path, settings);
    data.loadRecords(static_cast<uint32_t>(state.range(0)));
    if (data.records() == nullptr) {
      state.SkipWithError("the records are not held");
      return;
    }
  }
  setBytesProcessed(state, path);
}

// The same pass through formatted stream extraction, number by number.
void streamExtractionPass(benchmark::State& state) {
  const std::string path = benchmarkDataset();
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

// The benchmark dataset as a table of samples, one row per sample: object,x1..x4,w.
std::string benchmarkTable() {
  const std::string path = benchmarkDataset() + ".samples.csv";
  if (std::filesystem::exists(path)) return path;
  UData data(benchmarkDataset(), spillOff());
  UObject object(0, 0, 0, 1.0);
  OutputFile table(path);
  table.put("object");
  for (uint32_t d = 1; d <= data.getDimension(); ++d) {
    table.put(",x");
    table.putNumber(d);
  }
  table.put(",w\n");
  while (data.hasNext()) {
    object = data.readNext(object);
    for (uint32_t s = 0; s < object.getSampleCount(); ++s) {
      const UTuple& sample = object.sample(s);
      table.putNumber(object.getId());
      for (uint32_t d = 0; d < data.getDimension(); ++d) {
        table.put(',');
        table.putNumber(sample.coordinate(d));
      }
      table.put(',');
      table.putNumber(sample.getProbability());
      table.put('\n');
    }
  }
  table.close();
  return path;
}

TableReading samplesReading() {
  TableReading reading;
  reading.format = TableFormat::samples;
  reading.formatGiven = true;
  reading.columns.label = "object";
  reading.columns.weight = "w";
  return reading;
}

// A run on a table too large for the record memory: the table read and turned into a
// dataset in a temporary file, then the first pass over that, writing the spill file as a
// dataset's does. Compare with firstPassWritingSpill, the same objects from the dataset
// file. (Before tables were read into records, every table took this route.)
void tableFirstPass(benchmark::State& state) {
  const std::string path = benchmarkTable();
  const TableReading reading = samplesReading();
  for (auto _ : state) {
    TableDataset table =
        TableDataset::read(path, reading, reading.format, path, TableDataset::RowChecks::inWrite);
    SpooledDataset text;
    table.write([&](std::string_view piece) { text.put(piece); });
    text.finish();
    UData data(text.getPath(), UData::Settings{});
    UObject object(0, 0, 0, 1.0);
    benchmark::DoNotOptimize(fullPass(data, object));
    data.rewind();
  }
  setBytesProcessed(state, path);
}

// A table read into the records a run holds, as a run reads one that fits under the record
// memory: on one thread row by row, on more in pieces. Compare with loadRecords, the same
// objects from the dataset file (whose size the bytes count).
void tableLoad(benchmark::State& state) {
  const std::string path = benchmarkTable();
  const TableReading reading = samplesReading();
  std::ostringstream notes;
  for (auto _ : state) {
    DatasetInput input(path, reading, "bench", notes, DatasetInput::Dash::fileName,
                       static_cast<uint32_t>(state.range(0)));
    std::optional<RecordStore> records = input.takeRecords();
    if (!records) {
      state.SkipWithError("the table's records are not held");
      return;
    }
    UData data(input.getPath(), std::move(*records));
    benchmark::DoNotOptimize(data.records());
  }
  setBytesProcessed(state, benchmarkDataset());
}

}  // namespace

BENCHMARK(tableFirstPass)->Unit(benchmark::kMillisecond);
BENCHMARK(tableLoad)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(textPass)->Unit(benchmark::kMillisecond);
BENCHMARK(firstPassWritingSpill)->Unit(benchmark::kMillisecond);
BENCHMARK(passFromSpill)->Unit(benchmark::kMillisecond);
BENCHMARK(streamExtractionPass)->Unit(benchmark::kMillisecond);
BENCHMARK(loadRecords)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond);
