#include "UData.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "Failure.h"
#include "ParallelRecordLoad.h"

UData::UData(const std::string& fileName, const Settings& settings)
    : stream(fileName, Failure::cannotOpen),
      spill(settings.spill),
      recordStore(settings.recordMemory) {
  readHeader();
}

namespace {
SpillFile::Settings noSpillFile() {
  SpillFile::Settings settings;
  settings.enabled = false;
  return settings;
}
}  // namespace

UData::UData(const std::string& name, RecordStore&& records)
    : stream(name, TextReader::NoFile{}),
      objectCount(records.getObjectCount()),
      dimension(records.getDimension()),
      spill(noSpillFile()),
      recordStore(0),
      textBehind(false) {
  takeLoadedRecords(std::move(records), 0);
}

UData::~UData() = default;

void UData::readHeader() {
  stream.setRecord("header");
  objectCount = stream.readUnsigned("object count");
  dimension = stream.readUnsigned("dimension");
  if (dimension == 0) {
    stream.failAtLastItem("dimension 0 in the header: every sample needs a coordinate");
  }
  firstObjectPosition = stream.offset();
  // Each object record holds at least three items, each item one byte and a separator.
  checkCountFits(objectCount, 6, "object count");
  recordStore.expect(objectCount);
}

// A count that the rest of the file cannot hold is rejected before anything is sized
// by it.
void UData::checkCountFits(uint64_t count, uint64_t bytesPerItem, const char* what) const {
  const uint64_t remaining = stream.getFileSize() - std::min(stream.offset(), stream.getFileSize());
  if (count > remaining / bytesPerItem) {
    stream.failAtLastItem(std::string(what) + " " + std::to_string(count) + " cannot fit in the " +
                          std::to_string(remaining) + " bytes left in the file");
  }
}

void UData::restrictTo(const Share& part) {
  share = part;
  shared = true;
  datasetObjectCount = part.datasetObjectCount != 0 ? part.datasetObjectCount : objectCount;
  objectCount = part.objectCount;
  firstObjectPosition = part.startOffset;
  recordStore.expect(objectCount);
  rewind();
}

void UData::requireUnchangedFile() const {
  if (!stream.unchanged()) {
    throw Failure(Failure::badInput, "dataset file changed while the run was reading it",
                  stream.getFileName());
  }
}

void UData::rewind() {
  requireUnchangedFile();
  spill.restart();
  readCount = 0;
  // Text is parsed again only past the objects the spill file holds, and the sample ids
  // there must still increase over the last one the spill file holds.
  if (spill.getObjectCount() > 0) {
    stream.seek(spillEndPosition);
    sampleSeen = spillEndSampleSeen;
    lastSampleId = spillEndSampleId;
  } else {
    stream.seek(firstObjectPosition);
    sampleSeen = share.sampleBefore;
    lastSampleId = share.lastSampleIdBefore;
  }
}

bool UData::holdsEveryRecord() const {
  return objectCount > 0 && recordStore.getObjectCount() == objectCount;
}

const RecordStore* UData::records() const {
  return holdsEveryRecord() ? &recordStore : nullptr;
}

void UData::loadRecords(uint32_t threads, ThreadTeam* team) {
  if (holdsEveryRecord() || recordStore.isDropped() || objectCount == 0) return;
  if (tryLoadRecords(threads, team)) return;
  UObject holder(0, 0, 0, 1.0);
  rewind();
  while (hasNext()) holder = readNext(holder);
}

bool UData::tryLoadRecords(uint32_t threads, ThreadTeam* team) {
  if (holdsEveryRecord()) return true;
  if (recordStore.isDropped() || recordStore.getObjectCount() > 0 || objectCount == 0 ||
      parallelLoadFailed) {
    return false;
  }
  const uint64_t textEnd = shared && share.endOffset != 0 ? share.endOffset : stream.getFileSize();
  const uint64_t textBytes = textEnd - std::min(firstObjectPosition, textEnd);
  const uint32_t parseThreads = ParallelRecordLoad::threadsFor(threads, textBytes);
  if (parseThreads < 2) return false;
  ParallelRecordLoad::Dataset part{firstObjectPosition, objectCount, dimension};
  if (shared) {
    if (share.endOffset != 0) part.textEnd = share.endOffset;
    part.sampleBefore = share.sampleBefore;
    part.lastSampleIdBefore = share.lastSampleIdBefore;
  }
  ParallelRecordLoad load(stream, part);
  std::optional<RecordStore> loaded = load.load(parseThreads, recordStore.getByteLimit(), team);
  // A change while the threads read is seen here, or else at the next look at the file.
  if (!loaded || !stream.unchanged()) {
    parallelLoadFailed = true;
    return false;
  }
  takeLoadedRecords(std::move(*loaded), load.getLastSampleId());
  return true;
}

// The reader as a pass over every object leaves it.
void UData::takeLoadedRecords(RecordStore&& loaded, uint32_t lastSample) {
  recordStore = std::move(loaded);
  recordStore.expect(objectCount);
  spill.release();
  readCount = objectCount;
  lastObjectPosition = recordStore.textOffsetOf(objectCount - 1);
  stream.setRecord("object", share.firstObject + uint64_t{objectCount} - 1);
  sampleSeen = true;
  lastSampleId = lastSample;
}

UObject& UData::readNext(UObject& holder) {
  if (holdsEveryRecord()) {
    readFromRecords(holder);
  } else if (readCount < spill.getObjectCount()) {
    readFromSpill(holder);
  } else {
    readFromTextOfUnchangedFile(holder);
  }
  ++readCount;
  // Objects read from the spill file never look at the text, so a change during a pass
  // would go unseen until the next rewind, and after the last pass there is none.
  if (readCount == objectCount) requireUnchangedFile();
  return holder;
}

ObjectRecord UData::readNextRecord() {
  if (holdsEveryRecord()) {
    stream.setRecord("object", share.firstObject + uint64_t{readCount});
    lastObjectPosition = recordStore.textOffsetOf(readCount);
    const ObjectRecord record = recordStore.object(readCount);
    ++readCount;
    if (readCount == objectCount) requireUnchangedFile();
    return record;
  }
  stageNextObjects(1, 1);
  return stagedRecord(0);
}

void UData::skipHeldRecords(uint32_t count) {
  readCount += count;
  stream.setRecord("object", share.firstObject + uint64_t{readCount} - 1);
  lastObjectPosition = recordStore.textOffsetOf(readCount - 1);
  if (readCount == objectCount) requireUnchangedFile();
}

uint32_t UData::stageNextObjects(uint32_t maxObjects, uint64_t maxSamples) {
  stagedObjects.clear();
  stagedSamples = 0;
  stagedIdCount = 0;
  stagedProbabilityCount = 0;
  while (hasNext() && stagedObjects.size() < maxObjects && stagedSamples < maxSamples) {
    if (holdsEveryRecord()) {
      stageRecord(readNextRecord());
    } else if (readCount < spill.getObjectCount()) {
      stageFromSpill();
    } else {
      readNext(recordHolder);
      stageHolder();
    }
  }
  return static_cast<uint32_t>(stagedObjects.size());
}

const SpillView* UData::viewSpill(uint32_t maxObjects, uint64_t maxSamples) {
  if (holdsEveryRecord() || objectCount == 0 || spill.getObjectCount() != objectCount) {
    return nullptr;
  }
  if (spillView && spillViewCut == std::pair{maxObjects, maxSamples}) return &*spillView;
  // A file that holds every object takes no more appends: what it refused once it refuses
  // for good.
  if (spillViewRefused) return nullptr;
  spillView.reset();
  const char* file = spill.mapWhole();
  // Writing the last appends out may have dropped the file.
  if (spill.getObjectCount() == objectCount) {
    spillView =
        SpillView::of(file, spill.getByteSize(), objectCount, dimension, maxObjects, maxSamples);
  }
  spillViewCut = {maxObjects, maxSamples};
  spillViewRefused = !spillView;
  return spillView ? &*spillView : nullptr;
}

template <typename T>
T* UData::stagingRoom(std::vector<T>& list, uint64_t& used, uint64_t count) {
  if (list.size() - used < count) list.resize(used + count);
  T* room = list.data() + used;
  used += count;
  return room;
}

void UData::stageHolder() {
  const uint32_t count = recordHolder.getSampleCount();
  stagedObjects.push_back({recordHolder.getId(), count, recordHolder.getProbability(),
                           stagedSamples, stagedIdCount, stagedProbabilityCount, 0, 0.0});
  uint64_t coordinatesUsed = stagedSamples * dimension;
  float* coordinates =
      stagingRoom(stagedRecordCoordinates, coordinatesUsed, uint64_t{count} * dimension);
  uint32_t* ids = stagingRoom(stagedSampleIds, stagedIdCount, count);
  double* probabilities = stagingRoom(stagedSampleProbabilities, stagedProbabilityCount, count);
  stagedSamples += count;
  for (uint32_t s = 0; s < count; ++s) {
    const UTuple& sample = recordHolder.sample(s);
    std::copy_n(sample.coordinateData(), dimension, coordinates + size_t{s} * dimension);
    ids[s] = sample.getId();
    probabilities[s] = sample.getProbability();
  }
}

// The file's values go straight to the staging lists: a pass from the spill file copies
// each value once and, after the first pass, allocates nothing.
void UData::stageFromSpill() {
  SpillFile::ObjectHeader header;
  spill.readHeader(header);
  stream.setRecord("object", share.firstObject + uint64_t{readCount});
  lastObjectPosition = header.textOffset;
  const uint32_t count = header.sampleCount;
  const bool idsListed = (header.layout & SpillFile::consecutiveIds) == 0;
  const bool probabilitiesListed = (header.layout & SpillFile::sharedProbability) == 0;
  StagedObject staged{header.id, count,     header.probability,   stagedSamples,
                      notListed, notListed, header.firstSampleId, header.sampleProbability};
  float* coordinates;
  uint32_t* ids = nullptr;
  double* probabilities = nullptr;
  try {
    uint64_t coordinatesUsed = stagedSamples * dimension;
    coordinates =
        stagingRoom(stagedRecordCoordinates, coordinatesUsed, uint64_t{count} * dimension);
    if (idsListed) {
      staged.firstListedId = stagedIdCount;
      ids = stagingRoom(stagedSampleIds, stagedIdCount, count);
    }
    if (probabilitiesListed) {
      staged.firstListedProbability = stagedProbabilityCount;
      probabilities = stagingRoom(stagedSampleProbabilities, stagedProbabilityCount, count);
    }
  } catch (const std::bad_alloc&) {
    failNoMemoryForSamples(count);
  }
  spill.readValues(header, dimension, coordinates, ids, probabilities);
  stagedObjects.push_back(staged);
  stagedSamples += count;
  ++readCount;
  if (readCount == objectCount) requireUnchangedFile();
}

void UData::stageRecord(const ObjectRecord& record) {
  const uint32_t count = record.sampleCount;
  stagedObjects.push_back({record.id, count, record.probability, stagedSamples, stagedIdCount,
                           stagedProbabilityCount, 0, 0.0});
  uint64_t coordinatesUsed = stagedSamples * dimension;
  float* coordinates =
      stagingRoom(stagedRecordCoordinates, coordinatesUsed, uint64_t{count} * dimension);
  uint32_t* ids = stagingRoom(stagedSampleIds, stagedIdCount, count);
  double* probabilities = stagingRoom(stagedSampleProbabilities, stagedProbabilityCount, count);
  stagedSamples += count;
  std::copy_n(record.coordinates, size_t{count} * dimension, coordinates);
  for (uint32_t s = 0; s < count; ++s) {
    ids[s] = record.sampleId(s);
    probabilities[s] = record.sampleProbability(s);
  }
}

ObjectRecord UData::stagedRecord(uint32_t index) const {
  const StagedObject& staged = stagedObjects[index];
  ObjectRecord record;
  record.id = staged.id;
  record.sampleCount = staged.sampleCount;
  record.dimension = dimension;
  record.probability = staged.probability;
  record.coordinates = stagedRecordCoordinates.data() + staged.firstSample * dimension;
  if (staged.firstListedId != notListed) {
    record.sampleIds = stagedSampleIds.data() + staged.firstListedId;
  }
  record.firstSampleId = staged.firstSampleId;
  if (staged.firstListedProbability != notListed) {
    record.sampleProbabilities = stagedSampleProbabilities.data() + staged.firstListedProbability;
  }
  record.sharedProbability = staged.sharedProbability;
  return record;
}

// Text that is no longer a valid dataset because the file changed under the run is
// reported as the change it is, not as the bad number or early end it happens to give.
void UData::readFromTextOfUnchangedFile(UObject& holder) {
  try {
    readFromText(holder);
  } catch (const Failure& failure) {
    if (failure.getStatus() == Failure::badInput) requireUnchangedFile();
    throw;
  }
}

// Both sources fill the holder through the same calls, so that it ends up the same,
// down to which samples are kept and which are allocated afresh.
void UData::prepareHolder(UObject& holder, uint32_t sampleCount) const {
  try {
    holder.setDimension(dimension);
    holder.setSampleCount(sampleCount);
  } catch (const std::bad_alloc&) {
    failNoMemoryForSamples(sampleCount);
  }
  // The caller's self-assignment of the holder would fail on this object.
  if (!holder.hasStorage()) failEmptyHolder();
}

uint64_t UData::samplesBytes(uint32_t sampleCount) const {
  return sampleCount * (sizeof(UTuple) + uint64_t{dimension} * sizeof(float));
}

void UData::failNoMemoryForSamples(uint32_t sampleCount) const {
  throw Failure::notEnoughMemory("the " + std::to_string(sampleCount) + " samples of an object",
                                 samplesBytes(sampleCount), describeLastObject());
}

void UData::failEmptyHolder() const {
  throw Failure(Failure::absentStorage, "object without samples read into an empty holder",
                describeLastObject());
}

void UData::readFromText(UObject& holder) {
  stream.setRecord("object", share.firstObject + uint64_t{readCount});
  stream.atEnd();  // so that the recorded start is the object's first item
  lastObjectPosition = stream.offset();
  const uint32_t id = stream.readUnsigned("object id");
  const uint32_t count = stream.readUnsigned("sample count");
  checkCountFits(count, (uint64_t{dimension} + 2) * 2, "sample count");
  if (count == holder.getSampleCount() || samplesBytes(count) <= bytesSizedByCount) {
    // The holder already has the room, or gets it at a cost too small to matter whether or
    // not the text holds the samples: it is filled in place.
    prepareHolder(holder, count);
    holder.setId(id);
    holder.setProbability(stream.readDouble("object probability"));
    for (uint32_t s = 0; s < count; ++s) {
      UTuple& sample = holder.sample(s);
      sample.setId(readSampleId());
      float* coordinates = sample.coordinateData();
      for (uint32_t l = 0; l < dimension; ++l) coordinates[l] = stream.readFloat("coordinate");
      sample.setProbability(stream.readDouble("sample probability"));
    }
  } else {
    readIntoNewHolder(holder, id, count);
  }
  // Only a complete object that passed every check is kept, and only the one right
  // after those held, so that the records and the spill file always hold a prefix.
  if (readCount == recordStore.getObjectCount()) {
    recordStore.append(holder, lastObjectPosition);
    // Every object is in memory now: the spill file is not read again.
    if (holdsEveryRecord()) spill.release();
  }
  if (readCount != spill.getObjectCount()) return;
  spill.append(holder, lastObjectPosition);
  if (spill.getObjectCount() == readCount + 1) {
    spillEndPosition = stream.offset();
    spillEndSampleSeen = sampleSeen;
    spillEndSampleId = lastSampleId;
  }
}

// A count that the file size allows may still be far more than memory holds, when the
// file is sparse or the count is simply wrong: the samples of a large object are gathered
// into buffers that grow only as samples are actually read, and the holder gets its new
// samples only once all of them have been, so that such a file fails where its text ends.
void UData::readIntoNewHolder(UObject& holder, uint32_t id, uint32_t count) {
  const double objectProbability = stream.readDouble("object probability");
  stagedIds.clear();
  stagedCoordinates.clear();
  stagedProbabilities.clear();
  try {
    for (uint32_t s = 0; s < count; ++s) {
      stagedIds.push_back(readSampleId());
      for (uint32_t l = 0; l < dimension; ++l) {
        stagedCoordinates.push_back(stream.readFloat("coordinate"));
      }
      stagedProbabilities.push_back(stream.readDouble("sample probability"));
    }
  } catch (const std::bad_alloc&) {
    failNoMemoryForSamples(count);
  }
  prepareHolder(holder, count);
  holder.setId(id);
  holder.setProbability(objectProbability);
  for (uint32_t s = 0; s < count; ++s) {
    UTuple& sample = holder.sample(s);
    sample.setId(stagedIds[s]);
    std::copy_n(stagedCoordinates.data() + size_t{s} * dimension, dimension,
                sample.coordinateData());
    sample.setProbability(stagedProbabilities[s]);
  }
  releaseLargeStaging();
}

// One object with far more samples than the rest must not keep its buffers for the
// whole run.
void UData::releaseLargeStaging() {
  constexpr size_t keptCoordinates = size_t{1} << 20;
  if (stagedCoordinates.capacity() <= keptCoordinates) return;
  std::vector<uint32_t>().swap(stagedIds);
  std::vector<float>().swap(stagedCoordinates);
  std::vector<double>().swap(stagedProbabilities);
}

// Sample ids must increase strictly over the whole file.
uint32_t UData::readSampleId() {
  const uint32_t sampleId = stream.readUnsigned("sample id");
  if (sampleSeen && sampleId <= lastSampleId) {
    stream.failAtLastItem("sample id " + std::to_string(sampleId) +
                          " does not increase over the previous sample id " +
                          std::to_string(lastSampleId));
  }
  sampleSeen = true;
  lastSampleId = sampleId;
  return sampleId;
}

void UData::readFromSpill(UObject& holder) {
  SpillFile::ObjectHeader header;
  spill.readHeader(header);
  stream.setRecord("object", share.firstObject + uint64_t{readCount});
  lastObjectPosition = header.textOffset;
  prepareHolder(holder, header.sampleCount);
  holder.setId(header.id);
  holder.setProbability(header.probability);
  spill.readSamples(header, holder);
}

void UData::readFromRecords(UObject& holder) {
  stream.setRecord("object", share.firstObject + uint64_t{readCount});
  lastObjectPosition = recordStore.textOffsetOf(readCount);
  prepareHolder(holder, static_cast<uint32_t>(recordStore.firstSampleOf(readCount + 1) -
                                              recordStore.firstSampleOf(readCount)));
  recordStore.copyInto(readCount, holder);
}

std::string UData::describeLastObject() const {
  return stream.locate(lastObjectPosition);
}
