#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ItemCursor.h"
#include "RecordStore.h"
#include "TextReader.h"

class ThreadTeam;

// Parses the objects of a dataset text on several threads straight into a RecordStore,
// for a reader that would otherwise parse them one after the other (UData::loadRecords).
//
// The text after the header is cut into a few byte ranges per thread; a range holds the
// objects whose first item starts in it, and the threads take the ranges in turn. First
// each range is scanned cheaply: object headers and sample counts, the sample items only
// split off, their ids and probabilities looked at only as far as they decide the store's
// form (consecutive ids, one probability per object). The first range starts at the first
// object; every other starts at a guess, the first item that reads as the start of whole
// objects, and the guess stands only when the range before, itself standing, ends exactly
// there. A range whose guess does not stand is scanned again from where the one before
// ends. The exact counts then size the store once, and each range's numbers are parsed
// into their places, by TextReader's rules and with every check of UData's; each range
// must end where the next one starts.
//
// Nothing is reported: anything amiss (a bad item, an early end, an object without
// samples, sample ids that do not increase, a count the file cannot hold, items past the
// last object, records that do not fit under the limit, a join that does not hold, the
// file changed, no memory or no thread) gives no store, and the caller reads the text as
// it does without this load, which says what is wrong exactly as it always does. Valid
// data gives the records of that reading bit for bit.
class ParallelRecordLoad {
 public:
  struct Dataset {
    // Just past the header.
    uint64_t firstObjectOffset = 0;
    uint32_t objectCount = 0;
    uint32_t dimension = 0;
    // Where the objects end: the end of the text, or the start of the objects of another
    // part of the file (UData::Share), whose sample ids must increase over the last
    // sample id before these.
    uint64_t textEnd = ~uint64_t{0};
    bool sampleBefore = false;
    uint32_t lastSampleIdBefore = 0;
  };

  ParallelRecordLoad(const TextReader& file, const Dataset& dataset);

  // The threads for a text of `textBytes`: `requested`, or for 0 one per few MB of text
  // (ThreadBudget.h); at most as many as the cores this process may run on.
  static uint32_t threadsFor(uint32_t requested, uint64_t textBytes);

  // Every object, on `threads` threads (at least 2) of `team` (for nullptr, of a team of its
  // own), in a store of that byte limit; none when anything is amiss.
  std::optional<RecordStore> load(uint32_t threads, uint64_t byteLimit, ThreadTeam* team = nullptr);
  // After a load that gave a store: the id of the dataset's last sample.
  uint32_t getLastSampleId() const { return lastSampleId; }

 private:
  static constexpr uint64_t endOfText = ~uint64_t{0};
  static constexpr size_t bufferSize = size_t{1} << 18;
  // More ranges than threads, so that a thread the machine runs late leaves its share to
  // the others.
  static constexpr uint32_t rangesPerThread = 4;

  struct Range {
    // Where objects start that belong to this range.
    uint64_t from = 0;
    uint64_t to = 0;
    // The offset of its first object, and of the first object past it (endOfText when the
    // text ends first); equal for a range without objects.
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t objects = 0;
    uint64_t samples = 0;
    bool idsBreakForm = false;
    bool probabilitiesBreakForm = false;
    bool scanned = false;
    // From the second step.
    uint64_t firstObject = 0;
    uint64_t firstSample = 0;
    uint32_t firstSampleId = 0;
    uint32_t lastSampleId = 0;
    bool parsed = false;
  };

  void cutRanges(uint32_t count);
  void work();
  void finishScan();
  bool waitForJoin();
  void joinAndSize();

  bool guessStart(ItemCursor& items, const Range& range, uint64_t& start) const;
  bool readsAsObjects(ItemCursor& items, uint64_t candidate, uint64_t& itemsLeft) const;
  bool scan(ItemCursor& items, Range& range, uint64_t start);
  bool mayFitAll(uint64_t objects, uint64_t samples);
  bool scanSamples(ItemCursor& items, uint32_t count, Range& range,
                   std::string& firstProbabilityText) const;
  bool countFits(uint32_t count, uint64_t offsetAfterCount) const;
  bool joinRanges();
  bool parse(ItemCursor& items, Range& range) const;
  bool sampleIdsIncreaseAcrossRanges() const;

  const TextReader& file;
  Dataset dataset;
  std::vector<Range> ranges;
  std::optional<RecordStore> store;
  RecordStore::Slots slots{};
  uint32_t lastSampleId = 0;

  // Ranges are taken in order from these counters. The thread that finishes the last scan
  // joins the ranges and sizes the store; the others wait for it before they parse.
  std::atomic<uint32_t> nextScan{0};
  std::atomic<uint32_t> nextParse{0};
  // What the scans have found so far, every objectsPerLook objects of a range.
  static constexpr uint64_t objectsPerLook = 1024;
  std::atomic<uint64_t> scannedObjects{0};
  std::atomic<uint64_t> scannedBytes{0};
  std::atomic<bool> overLimit{false};
  std::mutex meeting;
  std::condition_variable metUp;
  size_t scansDone = 0;
  bool joined = false;
  bool parseRanges = false;
};
