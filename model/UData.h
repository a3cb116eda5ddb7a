#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RecordStore.h"
#include "SpillFile.h"
#include "SpillView.h"
#include "TextReader.h"
#include "UObject.h"

class ThreadTeam;

// The dataset reader. Hands out the objects of a dataset file one at a time, in file
// order, into a holder that the caller owns, and goes back to the first object for the
// next pass. Once loaded (loadRecords) it holds the whole dataset as records (RecordStore)
// while they fit under its memory limit, and passes then read them in place; beyond that
// limit it holds the header, its read buffer and the spill file.
//
// File: objectCount dimension, then per object: id sampleCount probability, then per
// sample: id, `dimension` coordinates, probability; any whitespace separates items.
//
// The text of an object is parsed only the first time a pass reaches it; its values go
// to a spill file (SpillFile.h), and later passes read them from there, bit for bit the
// same, until they reach the first object not yet parsed. Every check on the text
// applies where text is parsed, so bad content stops a run at the same object with the
// same message whether or not the spill file is in use.
//
// While the parsed objects fit under a memory limit they are also kept in memory
// (RecordStore.h); once all of them are, the reader hands them out from there and the
// engine reads them in place.
//
// A file that cannot be opened is a Failure with status -1. Content that is not a
// valid dataset is a Failure with status 2 naming the file, the object and the line.
class UData {
 public:
  // A run of consecutive objects of the file, for a process that reads only its part of a
  // dataset that several share: the objects [firstObject, firstObject + objectCount),
  // starting at byte `startOffset` and ending where the next part starts (`endOffset`, or
  // the end of the file). Its objects keep their positions in the file in every message,
  // and its sample ids must increase over the last one before it.
  struct Share {
    uint32_t firstObject = 0;
    uint32_t objectCount = 0;
    uint64_t startOffset = 0;
    uint64_t endOffset = 0;
    bool sampleBefore = false;
    uint32_t lastSampleIdBefore = 0;
    // The dataset's object count, where the file holds only the share (0: the header's).
    uint32_t datasetObjectCount = 0;
  };
  // Where the parsed objects go besides the text: the spill file, and memory up to a limit.
  // The programs take them from the environment (RAVLEK_SPILL, RAVLEK_MEMORY_CAP).
  struct Settings {
    SpillFile::Settings spill;
    // Bytes the parsed records may take in memory (RecordStore.h); 0 keeps none there.
    // While they fit, passes read the records in place and the spill file is let go once
    // the whole dataset is held. The programs' default is a share of the memory available
    // at the start (AvailableMemory.h); this one, where that is not known.
    uint64_t recordMemory = defaultRecordMemory;
    static constexpr uint64_t defaultRecordMemory = uint64_t{256} << 20;
  };

  explicit UData(const std::string& fileName) : UData(fileName, Settings{}) {}
  UData(const std::string& fileName, const Settings& settings);
  // A reader of records already in memory (built from arrays, not parsed from a file),
  // named `name` in messages; it holds every record from the start and reads no file. The
  // store holds at least one object. A table's records come this way, named by the table.
  UData(const std::string& name, RecordStore&& records);
  ~UData();

  // From here on the reader hands out only the objects of `share` (after the header, before
  // anything has been read); getObjectCount() is theirs.
  void restrictTo(const Share& share);

  void rewind();
  bool hasNext() const { return readCount < objectCount; }
  // Reads the next object into `holder` and returns it, reusing the holder's samples
  // when the sample count is unchanged.
  UObject& readNext(UObject& holder);
  // Reads the next object and returns a view of it, valid until the next read or rewind:
  // in place when every record is held, otherwise from a staging buffer the reader reuses
  // for every object. The values are those readNext gives, bit for bit.
  ObjectRecord readNextRecord();
  // Reads objects into the staging buffer, replacing what it held: up to `maxObjects`, and
  // none after the one that brings the samples to `maxSamples`; at least one unless every
  // object has been read. Returns how many. stagedRecord(i) is the view of the i-th, valid
  // until the next read or rewind.
  // Moves past the next `count` (at least 1) held records without handing them out, as
  // that many calls of readNextRecord would: for a caller that reads records() in place.
  void skipHeldRecords(uint32_t count);
  uint32_t stageNextObjects(uint32_t maxObjects, uint64_t maxSamples);
  ObjectRecord stagedRecord(uint32_t index) const;
  // The objects of a pass seen in place in the spill file, in blocks cut as
  // stageNextObjects(maxObjects, maxSamples) cuts them, when the spill file holds every one
  // of them in records that can be seen so (SpillView.h) and the reader holds none in
  // memory; nullptr otherwise. Valid for as long as the reader; the reader itself stays
  // where it is. The values are those a pass reads, bit for bit.
  const SpillView* viewSpill(uint32_t maxObjects = SpillView::objectsPerBlock,
                             uint64_t maxSamples = SpillView::samplesPerBlock);

  uint32_t getObjectCount() const { return objectCount; }
  // The object count of the header: getObjectCount() unless the reader holds one share.
  uint32_t getDatasetObjectCount() const { return shared ? datasetObjectCount : objectCount; }
  // The position in the file of the first object handed out: 0 unless it holds one share.
  uint32_t getFirstObject() const { return share.firstObject; }
  uint32_t getDimension() const { return dimension; }
  const std::string& getFileName() const { return stream.getFileName(); }
  // The byte where the first object starts, just past the header.
  uint64_t getFirstObjectOffset() const { return firstObjectPosition; }
  // Where the object read last starts: "file: object 3, line 7".
  std::string describeLastObject() const;
  // Objects that later passes read without parsing: a prefix of the dataset.
  uint32_t getSpilledCount() const { return spill.getObjectCount(); }

  // Every object of the dataset in memory, once a pass has read them all and they fit
  // under the record memory of the settings; nullptr otherwise. Read-only: the objects
  // are those readNext hands out, bit for bit.
  const RecordStore* records() const;
  // Reads every object once, unless the records are already held or cannot be: after
  // this, records() answers for good, and the objects past the record memory are in the
  // spill file. A dataset that fails to parse fails here, with the objects before the
  // fault read as a pass leaves them. The text is parsed on `threads` threads (0: as many
  // as its size gives work for; at most every core), or as a pass parses it when that
  // comes to 1 or when tryLoadRecords finds anything amiss. The programs call this once,
  // before a run; the engine reads whatever the reader holds.
  // The threads are of `team` (the run's), or for nullptr of a team made for the parse.
  void loadRecords(uint32_t threads, ThreadTeam* team = nullptr);
  // Holds every record after parsing the text on `threads` threads (as loadRecords; 1 does
  // nothing), when the reader has parsed no object yet and the text is a valid dataset
  // whose records fit. Otherwise it changes nothing and reports nothing: the passes meet
  // the text as they would without it, and fail where and as they always do. True when
  // every record is held.
  bool tryLoadRecords(uint32_t threads, ThreadTeam* team = nullptr);
  // Lets go of the records held in memory, for a reader whose passes are over; a later
  // pass parses the text again. A reader of records without text keeps them: nothing
  // could give them again.
  void releaseRecords() {
    if (textBehind) recordStore.release();
  }
  // Lets go of the records for good, with or without text: for a reader nothing reads again.
  void releaseEveryRecord() { recordStore.release(); }
  // A Failure (status 2) when the dataset file changed since it was opened.
  void requireUnchangedFile() const;

 private:
  void readHeader();
  void takeLoadedRecords(RecordStore&& loaded, uint32_t lastSample);
  void readFromTextOfUnchangedFile(UObject& holder);
  void readFromText(UObject& holder);
  void readFromRecords(UObject& holder);
  bool holdsEveryRecord() const;
  void readIntoNewHolder(UObject& holder, uint32_t id, uint32_t count);
  uint32_t readSampleId();
  void releaseLargeStaging();
  void readFromSpill(UObject& holder);
  void prepareHolder(UObject& holder, uint32_t sampleCount) const;
  [[noreturn]] void failEmptyHolder() const;
  // Memory the holder takes for `sampleCount` samples of the dataset's dimension.
  uint64_t samplesBytes(uint32_t sampleCount) const;
  [[noreturn]] void failNoMemoryForSamples(uint32_t sampleCount) const;
  void checkCountFits(uint64_t count, uint64_t bytesPerItem, const char* what) const;

  TextReader stream;
  uint32_t objectCount = 0;
  // Set by restrictTo: the whole dataset's object count beside the share's.
  uint32_t datasetObjectCount = 0;
  // The whole dataset, or the share that restrictTo gave.
  Share share;
  bool shared = false;
  uint32_t dimension = 0;
  uint64_t firstObjectPosition = 0;
  uint32_t readCount = 0;
  uint64_t lastObjectPosition = 0;
  // Sample ids must increase strictly over the whole file.
  bool sampleSeen = false;
  uint32_t lastSampleId = 0;

  // Up to this size a holder is given the samples its object's count asks for before they
  // are read; a larger object's samples are gathered here first (readIntoNewHolder).
  static constexpr uint64_t bytesSizedByCount = uint64_t{1} << 20;
  std::vector<uint32_t> stagedIds;
  std::vector<float> stagedCoordinates;
  std::vector<double> stagedProbabilities;

  // The objects staged last, and their samples' values laid out as records' are. An
  // object staged from the spill file keeps its consecutive ids or shared probability as
  // the file gives them, without a list.
  void stageRecord(const ObjectRecord& record);
  void stageHolder();
  void stageFromSpill();
  static constexpr uint64_t notListed = ~uint64_t{0};
  struct StagedObject {
    uint32_t id;
    uint32_t sampleCount;
    double probability;
    uint64_t firstSample;
    // Where the object's ids and probabilities start in their lists, or notListed.
    uint64_t firstListedId;
    uint64_t firstListedProbability;
    uint32_t firstSampleId;
    double sharedProbability;
  };
  // The reader's own holder for staging objects parsed from the text. Made with storage, so
  // that an object without samples read into it before any other is not taken for a
  // caller's empty holder (a failure of readNext's contract, not of the dataset).
  UObject recordHolder{0, 1, 0, 1.0};
  std::vector<StagedObject> stagedObjects;
  // The lists keep the size of the largest block staged so far, and these count what the
  // current block uses of them: a block no larger than one before neither allocates nor
  // clears anything.
  uint64_t stagedSamples = 0;
  uint64_t stagedIdCount = 0;
  uint64_t stagedProbabilityCount = 0;
  std::vector<float> stagedRecordCoordinates;
  std::vector<uint32_t> stagedSampleIds;
  std::vector<double> stagedSampleProbabilities;
  // Room for `count` more of what `list` holds `used` of, and counts it as used.
  template <typename T>
  static T* stagingRoom(std::vector<T>& list, uint64_t& used, uint64_t count);

  SpillFile spill;
  // viewSpill's view, the block limits it was cut by, and whether the file could not be seen.
  std::optional<SpillView> spillView;
  std::pair<uint32_t, uint64_t> spillViewCut;
  bool spillViewRefused = false;
  RecordStore recordStore;
  // False for a reader of records read by other means.
  bool textBehind = true;
  // A parallel load that found anything amiss is not tried again.
  bool parallelLoadFailed = false;
  // Where parsing resumes after the objects the spill file holds.
  uint64_t spillEndPosition = 0;
  bool spillEndSampleSeen = false;
  uint32_t spillEndSampleId = 0;
};
