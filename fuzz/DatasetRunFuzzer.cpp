// Fuzzes the dataset reader through whole clustering runs: every variant clusters the
// input and writes its result file, once parsing the text on every pass and once through
// the spill file with small buffers, so that records straddle buffer ends and, with a size
// limit, the spill file is dropped part way. Any outcome may be a Failure; the two readers
// must agree on it, result file or message, byte for byte; so must a run over the records
// held in memory, with 1 and with 3 threads (a dataset this small gets one thread per 256
// objects at most, so this mostly holds the record passes to the text's; but 3 threads
// parse the text into the records, which holds that parse to the serial reader, failures
// included). Variants B and D run once more without their distance bounds, which must not
// change their outcomes either.
//
// Input: byte 0 gives K - 1 (bits 0 to 2) and the spill buffer size (bits 3 to 4), byte 1
// a size limit for the spill file in units of 8 bytes (0: none); the rest is the dataset.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "DatasetLoad.h"
#include "ExpectedPointAssignment.h"
#include "Failure.h"
#include "FuzzDirectory.h"
#include "ObjectAssignment.h"
#include "ResultWriter.h"
#include "RunVariant.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

// Larger inputs only make each run slower; every reading path is open to small ones.
constexpr size_t largestDataset = 4096;
const char* const datasetName = "set.txt";

// The result file of a run, or its failure's status and message.
template <typename Clustering>
std::string outcomeOf(Clustering&& cluster, uint32_t k, const UData::Settings& spill) {
  try {
    UData reader(datasetName, spill);
    UKMeans run(k);
    cluster(run, reader);
    std::ostringstream result;
    ResultWriter(run, reader).write(result);
    return "result\n" + result.str();
  } catch (const Failure& failure) {
    return "failure " + std::to_string(failure.getStatus()) + ": " + failure.what();
  }
}

UData::Settings spillOff() {
  UData::Settings settings;
  settings.spill.enabled = false;
  settings.recordMemory = 0;
  return settings;
}

UData::Settings recordsInMemory() {
  UData::Settings settings = spillOff();
  settings.recordMemory = uint64_t{1} << 26;
  return settings;
}

UData::Settings smallSpill(uint8_t control, uint8_t limit) {
  static constexpr size_t bufferSizes[] = {1, 7, 64, 4096};
  UData::Settings settings;
  settings.recordMemory = 0;
  settings.spill.bufferSize = bufferSizes[(control >> 3) & 3];
  if (limit != 0) settings.spill.sizeLimit = uint64_t{limit} * 8;
  return settings;
}

std::string outcomeOf(const RunVariant& variant, uint32_t k, const UData::Settings& spill,
                      uint32_t threads = 1) {
  RunSettings settings;
  settings.threads = threads;
  const auto asTheProgramsRun = [&](UKMeans& run, UData& reader) {
    loadDataset(reader, threads);
    variant.cluster(run, reader, settings);
  };
  return outcomeOf(asTheProgramsRun, k, spill);
}

template <class Rule>
std::string outcomeWithoutDistanceBounds(uint32_t k) {
  const auto everyDistance = [](UKMeans& run, UData& reader) {
    Rule rule(false);
    loadDataset(reader, 1);
    run.clusterWith(rule, reader);
  };
  return outcomeOf(everyDistance, k, recordsInMemory());
}

[[noreturn]] void reportDisagreement(const char* what, const std::string& expected,
                                     const std::string& found) {
  std::fprintf(stderr, "%s changes the outcome\n--- expected:\n%s\n--- found:\n%s\n", what,
               expected.c_str(), found.c_str());
  std::abort();
}

FuzzDirectory& workingDirectory() {
  static FuzzDirectory directory;
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  workingDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size - 2 > largestDataset) return -1;
  const uint32_t k = (data[0] & 7u) + 1;
  const UData::Settings spill = smallSpill(data[0], data[1]);
  workingDirectory().write(datasetName, data + 2, size - 2);
  std::string byExpectedPoint, byObject;
  for (const RunVariant& variant : runVariants) {
    const std::string parsed = outcomeOf(variant, k, spillOff());
    const std::string spilled = outcomeOf(variant, k, spill);
    if (parsed != spilled) {
      reportDisagreement((std::string("variant ") + variant.label + "'s spill file").c_str(),
                         parsed, spilled);
    }
    for (const uint32_t threads : {1u, 3u}) {
      const std::string held = outcomeOf(variant, k, recordsInMemory(), threads);
      if (parsed != held) {
        reportDisagreement((std::string("variant ") + variant.label + "'s records").c_str(), parsed,
                           held);
      }
    }
    if (variant.letter == 'D') byExpectedPoint = parsed;
    if (variant.letter == 'B') byObject = parsed;
  }
  const std::string unbounded = outcomeWithoutDistanceBounds<ExpectedPointAssignment>(k);
  if (unbounded != byExpectedPoint) {
    reportDisagreement("variant D's distance bounds", unbounded, byExpectedPoint);
  }
  const std::string everyExpected = outcomeWithoutDistanceBounds<ObjectAssignment>(k);
  if (everyExpected != byObject) {
    reportDisagreement("variant B's distance bounds", everyExpected, byObject);
  }
  return 0;
}
