#include "ParallelRecordLoad.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "AvailableCores.h"
#include "ThreadBudget.h"
#include "ThreadTeam.h"

namespace {

using ItemValue = TextReader::ItemValue;

bool nextUnsigned(ItemCursor& items, uint32_t& value) {
  std::string_view item;
  return items.next(item) && TextReader::parseUnsigned(item, value) == ItemValue::number;
}

bool nextFloat(ItemCursor& items, float& value) {
  std::string_view item;
  return items.next(item) && TextReader::parseFloat(item, value) == ItemValue::number;
}

bool nextDouble(ItemCursor& items, double& value) {
  std::string_view item;
  return items.next(item) && TextReader::parseDouble(item, value) == ItemValue::number;
}

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

ParallelRecordLoad::ParallelRecordLoad(const TextReader& file, const Dataset& dataset)
    : file(file), dataset(dataset) {}

// Parsing a few MB takes some milliseconds, against some tens of microseconds to start a
// thread. More threads than cores would parse no faster, and each takes a buffer.
uint32_t ParallelRecordLoad::threadsFor(uint32_t requested, uint64_t textBytes) {
  constexpr uint64_t bytesPerDefaultThread = uint64_t{2} << 20;
  return std::min(threadsForWork(requested, textBytes, bytesPerDefaultThread), availableCores());
}

std::optional<RecordStore> ParallelRecordLoad::load(uint32_t threads, uint64_t byteLimit,
                                                    ThreadTeam* team) {
  if (threads < 2 || dataset.objectCount == 0) return std::nullopt;
  store.emplace(byteLimit);
  cutRanges(threads * rangesPerThread);
  // work() claims the ranges in turn, so whichever threads of the team join share them.
  std::optional<ThreadTeam> ownTeam;
  ThreadTeam& workers = team != nullptr ? *team : ownTeam.emplace(threads);
  workers.run(threads, [this](uint32_t) { work(); });
  const bool parsed = parseRanges && std::all_of(ranges.begin(), ranges.end(),
                                                 [](const Range& range) { return range.parsed; });
  if (!parsed || !sampleIdsIncreaseAcrossRanges()) return std::nullopt;
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    if (range->objects == 0) continue;
    lastSampleId = range->lastSampleId;
    break;
  }
  std::optional<RecordStore> loaded = std::move(store);
  store.reset();
  return loaded;
}

void ParallelRecordLoad::cutRanges(uint32_t count) {
  const uint64_t first = dataset.firstObjectOffset;
  const uint64_t end = std::min(dataset.textEnd, file.getFileSize());
  const uint64_t bytes = end - std::min(first, end);
  ranges.assign(count, Range());
  for (uint32_t r = 0; r < count; ++r) {
    ranges[r].from = first + bytes * r / count;
    ranges[r].to = r + 1 < count ? first + bytes * (r + 1) / count : dataset.textEnd;
  }
}

// Each thread takes the next range not yet taken, so that a thread the machine runs late
// holds up nothing: the scans, then (once the last scan is joined) the parses.
void ParallelRecordLoad::work() {
  std::optional<ItemCursor> items;
  try {
    items.emplace(file, bufferSize);
  } catch (const std::exception&) {
    return;
  }
  for (uint32_t r; (r = nextScan++) < ranges.size();) {
    Range& range = ranges[r];
    try {
      uint64_t start = range.from;
      range.scanned = (r == 0 || guessStart(*items, range, start)) && scan(*items, range, start);
    } catch (const std::exception&) {
      range.scanned = false;
    }
    finishScan();
  }
  if (!waitForJoin()) return;
  for (uint32_t r; (r = nextParse++) < ranges.size();) {
    try {
      ranges[r].parsed = parse(*items, ranges[r]);
    } catch (const std::exception&) {
      ranges[r].parsed = false;
    }
  }
}

void ParallelRecordLoad::finishScan() {
  std::lock_guard<std::mutex> lock(meeting);
  if (++scansDone < ranges.size()) return;
  joinAndSize();
  joined = true;
  metUp.notify_all();
}

// True when the ranges are to be parsed.
bool ParallelRecordLoad::waitForJoin() {
  std::unique_lock<std::mutex> lock(meeting);
  metUp.wait(lock, [this] { return joined; });
  return parseRanges;
}

void ParallelRecordLoad::joinAndSize() {
  try {
    if (!joinRanges()) return;
    RecordStore::Shape shape;
    shape.objects = dataset.objectCount;
    shape.dimension = dataset.dimension;
    for (const Range& range : ranges) {
      shape.samples += range.samples;
      shape.idPerSample = shape.idPerSample || range.idsBreakForm;
      shape.probabilityPerSample = shape.probabilityPerSample || range.probabilitiesBreakForm;
    }
    parseRanges = store->sizeFor(shape, slots);
  } catch (const std::exception&) {
    parseRanges = false;
  }
}

// Ranges in file order: each must start where the one before ends, which holds for the
// first. A range whose guess did not hold is scanned again from there.
bool ParallelRecordLoad::joinRanges() {
  std::optional<ItemCursor> items;
  uint64_t objects = 0;
  uint64_t samples = 0;
  for (size_t r = 0; r < ranges.size(); ++r) {
    Range& range = ranges[r];
    if (r > 0 && (!range.scanned || range.start != ranges[r - 1].end)) {
      if (!items) items.emplace(file, bufferSize);
      range.scanned = scan(*items, range, ranges[r - 1].end);
    }
    if (!range.scanned) return false;
    range.firstObject = objects;
    range.firstSample = samples;
    objects += range.objects;
    samples += range.samples;
  }
  return ranges.back().end == dataset.textEnd && objects == dataset.objectCount;
}

// The first item at or past the range's start that reads as the start of whole objects,
// or endOfText when the text ends before one; false when none is found within a bound on
// the items looked at, since any guess must still be verified.
bool ParallelRecordLoad::guessStart(ItemCursor& items, const Range& range, uint64_t& start) const {
  uint64_t itemsLeft = uint64_t{1} << 18;
  std::string_view item;
  // An item that the range's start cuts in two starts before it.
  items.seek(range.from - 1);
  bool more = items.next(item);
  while (more) {
    const uint64_t candidate = items.itemOffset();
    if (candidate >= range.from && readsAsObjects(items, candidate, itemsLeft)) {
      start = candidate;
      return true;
    }
    if (itemsLeft == 0) return false;
    items.seek(candidate);
    more = items.next(item) && items.next(item);
  }
  start = endOfText;
  return !items.failed();
}

// Two whole objects from `candidate` on (or one and the end of the text), each number of
// its kind, sample ids increasing, as far as a few dozen items go.
bool ParallelRecordLoad::readsAsObjects(ItemCursor& items, uint64_t candidate,
                                        uint64_t& itemsLeft) const {
  uint64_t looked = 48 + 3 * (uint64_t{dataset.dimension} + 2);
  items.seek(candidate);
  bool sampleSeen = false;
  uint32_t lastId = 0;
  std::string_view item;
  const auto look = [&](uint64_t count) {
    itemsLeft -= std::min(itemsLeft, count);
    looked -= std::min(looked, count);
  };
  for (uint32_t objects = 0; objects < 2; ++objects) {
    if (!items.next(item)) return objects > 0 && !items.failed();
    uint32_t id;
    uint32_t count;
    double probability;
    look(3);
    if (TextReader::parseUnsigned(item, id) != ItemValue::number || !nextUnsigned(items, count) ||
        count == 0 || !nextDouble(items, probability)) {
      return false;
    }
    for (uint32_t s = 0; s < count; ++s) {
      if (looked == 0) return true;
      if (itemsLeft == 0) return false;
      look(uint64_t{dataset.dimension} + 2);
      uint32_t sampleId;
      if (!nextUnsigned(items, sampleId) || (sampleSeen && sampleId <= lastId)) return false;
      sampleSeen = true;
      lastId = sampleId;
      for (uint32_t l = 0; l < dataset.dimension; ++l) {
        float coordinate;
        if (!nextFloat(items, coordinate)) return false;
      }
      double sampleProbability;
      if (!nextDouble(items, sampleProbability)) return false;
    }
  }
  return true;
}

// As UData's check of a sample count against the bytes left after it.
bool ParallelRecordLoad::countFits(uint32_t count, uint64_t offsetAfterCount) const {
  const uint64_t size = file.getFileSize();
  const uint64_t remaining = size - std::min(offsetAfterCount, size);
  return count <= remaining / ((uint64_t{dataset.dimension} + 2) * 2);
}

// The objects from `start` on that begin before the range's end: how many, their samples,
// and whether they keep the store's compact forms. Only the sample counts are parsed in
// full; the second step parses and checks everything.
bool ParallelRecordLoad::scan(ItemCursor& items, Range& range, uint64_t start) {
  range.start = range.end = start;
  range.objects = range.samples = 0;
  range.idsBreakForm = range.probabilitiesBreakForm = false;
  if (start == endOfText) return true;
  items.seek(start);
  std::string_view item;
  std::string firstProbability;
  uint64_t samplesLooked = 0;
  while (items.next(item)) {
    const uint64_t objectStart = items.itemOffset();
    if (range.objects == 0) range.start = objectStart;
    if (objectStart >= range.to) {
      range.end = objectStart;
      return true;
    }
    uint32_t count;
    if (!items.next(item) || TextReader::parseUnsigned(item, count) != ItemValue::number ||
        count == 0 || !countFits(count, items.itemOffset() + item.size()) || !items.next(item) ||
        !scanSamples(items, count, range, firstProbability)) {
      return false;
    }
    ++range.objects;
    range.samples += count;
    if (range.objects > dataset.objectCount) return false;
    if (range.objects % objectsPerLook == 0) {
      if (!mayFitAll(objectsPerLook, range.samples - samplesLooked)) return false;
      samplesLooked = range.samples;
    }
  }
  range.end = endOfText;
  if (range.objects == 0) range.start = endOfText;
  return !items.failed();
}

// `firstProbabilityText` is scratch, kept from object to object so that it does not
// allocate for each.
// The scans add up what they have found, and all of them stop once that, scaled to every
// object the header announces, takes more than the byte limit even in the store's compact
// form: as RecordStore::append lets go, a dataset far over the limit costs little more
// than a look at its first part.
bool ParallelRecordLoad::mayFitAll(uint64_t objects, uint64_t samples) {
  constexpr uint64_t bytesPerObject =
      2 * sizeof(uint64_t) + 2 * sizeof(uint32_t) + 2 * sizeof(double);
  const uint64_t objectsSoFar = scannedObjects += objects;
  const uint64_t bytesSoFar = scannedBytes +=
      objects * bytesPerObject + samples * dataset.dimension * sizeof(float);
  const double perObject = static_cast<double>(bytesSoFar) / static_cast<double>(objectsSoFar);
  if (perObject * dataset.objectCount > static_cast<double>(store->getByteLimit())) {
    overLimit = true;
  }
  return !overLimit;
}

bool ParallelRecordLoad::scanSamples(ItemCursor& items, uint32_t count, Range& range,
                                     std::string& firstProbabilityText) const {
  std::string_view item;
  uint32_t firstId = 0;
  double firstProbability = 0;
  for (uint32_t s = 0; s < count; ++s) {
    if (!items.next(item)) return false;
    if (!range.idsBreakForm) {
      uint32_t id;
      if (TextReader::parseUnsigned(item, id) != ItemValue::number) return false;
      if (s == 0) firstId = id;
      range.idsBreakForm = uint64_t{firstId} + s != id;
    }
    for (uint32_t l = 0; l < dataset.dimension; ++l) {
      if (!items.next(item)) return false;
    }
    if (!items.next(item)) return false;
    if (range.probabilitiesBreakForm) continue;
    // The same text gives the same value; other text may too ("0.5", "5e-1").
    if (s == 0) {
      firstProbabilityText.assign(item);
      if (TextReader::parseDouble(item, firstProbability) != ItemValue::number) return false;
    } else if (item != firstProbabilityText) {
      double probability;
      if (TextReader::parseDouble(item, probability) != ItemValue::number) return false;
      range.probabilitiesBreakForm = !sameBits(probability, firstProbability);
    }
  }
  return true;
}

// The numbers of the range's objects into their places, with the checks UData makes as it
// parses; the objects and samples must be those the scan counted, and the range must end
// where the next one starts.
bool ParallelRecordLoad::parse(ItemCursor& items, Range& range) const {
  if (range.objects == 0) return true;
  const uint32_t dimension = dataset.dimension;
  const uint64_t lastObject = range.firstObject + range.objects;
  const uint64_t sampleEnd = range.firstSample + range.samples;
  uint64_t sample = range.firstSample;
  bool sampleSeen = false;
  uint32_t lastId = 0;
  std::string_view item;
  items.seek(range.start);
  for (uint64_t i = range.firstObject; i < lastObject; ++i) {
    uint32_t id;
    uint32_t count;
    double probability;
    if (!items.next(item)) return false;
    slots.textOffsets[i] = items.itemOffset();
    if (TextReader::parseUnsigned(item, id) != ItemValue::number || !nextUnsigned(items, count) ||
        count == 0 || count > sampleEnd - sample || !nextDouble(items, probability)) {
      return false;
    }
    uint32_t firstId = 0;
    double firstProbability = 0;
    for (uint32_t s = 0; s < count; ++s, ++sample) {
      uint32_t sampleId;
      if (!nextUnsigned(items, sampleId) || (sampleSeen && sampleId <= lastId)) return false;
      if (!sampleSeen) range.firstSampleId = sampleId;
      sampleSeen = true;
      lastId = sampleId;
      float* coordinates = slots.coordinates + sample * dimension;
      for (uint32_t l = 0; l < dimension; ++l) {
        if (!nextFloat(items, coordinates[l])) return false;
      }
      double sampleProbability;
      if (!nextDouble(items, sampleProbability)) return false;
      if (s == 0) {
        firstId = sampleId;
        firstProbability = sampleProbability;
      }
      // The form the scan found must hold: the text has not changed since.
      if (slots.sampleIds != nullptr) {
        slots.sampleIds[sample] = sampleId;
      } else if (uint64_t{firstId} + s != sampleId) {
        return false;
      }
      if (slots.sampleProbabilities != nullptr) {
        slots.sampleProbabilities[sample] = sampleProbability;
      } else if (!sameBits(sampleProbability, firstProbability)) {
        return false;
      }
    }
    slots.ids[i] = id;
    slots.probabilities[i] = probability;
    slots.sampleStarts[i + 1] = sample;
    if (slots.firstSampleIds != nullptr) slots.firstSampleIds[i] = firstId;
    if (slots.sharedProbabilities != nullptr) slots.sharedProbabilities[i] = firstProbability;
  }
  range.lastSampleId = lastId;
  if (sample != sampleEnd) return false;
  if (items.next(item)) return items.itemOffset() == range.end;
  return !items.failed() && range.end == endOfText;
}

// Sample ids increase over the whole file: each range's first over the last before it.
bool ParallelRecordLoad::sampleIdsIncreaseAcrossRanges() const {
  bool sampleSeen = dataset.sampleBefore;
  uint32_t lastId = dataset.lastSampleIdBefore;
  for (const Range& range : ranges) {
    if (range.objects == 0) continue;
    if (sampleSeen && range.firstSampleId <= lastId) return false;
    sampleSeen = true;
    lastId = range.lastSampleId;
  }
  return true;
}
