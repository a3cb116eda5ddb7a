#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "UObject.h"

// A binary copy of the objects of a dataset that have been parsed so far, in file order,
// so that later passes need not turn the same text into numbers again. The file is
// created unlinked in a temporary directory: it takes room only while it is open and
// nothing is left behind, whatever way the process ends.
//
// When the file cannot be created, or a write fails (no room, or the size limit is
// reached), the spill file is dropped: it holds no objects from then on and takes no
// more appends, and the reader parses the text instead. Nothing is reported; results
// never depend on it.
//
// Record of an object: its header (ObjectHeader, as it lies in memory), then per sample:
// the id unless the header gives it, the coordinates (f32 each), and the probability
// unless the header gives it, in the byte order of this machine. The file never outlives
// the process that wrote it, so no byte order or version needs recording.
//
// Most datasets number the samples of an object consecutively and give them all one
// probability; the header then carries the first sample id or the shared probability
// once, and a sample record at dimension 4 takes 16 bytes instead of 28: a pass from the
// file moves a third fewer bytes.
class SpillFile {
 public:
  struct Settings {
    bool enabled = true;
    // Where the unlinked file is created; empty means $TMPDIR, or /tmp without it.
    std::string directory;
    // Bytes the file may grow to; a write beyond it counts as a full disk.
    uint64_t sizeLimit = std::numeric_limits<uint64_t>::max();
    // Each of the write and the read-back buffer; records may be larger. 0 turns the
    // spill file off.
    size_t bufferSize = size_t{1} << 20;
  };

  // Which sample fields the header gives for every sample of the object.
  enum Layout : uint32_t {
    perSampleFields = 0,
    // Sample s has the id firstSampleId + s (never past the largest id).
    consecutiveIds = 1,
    // Every sample's probability has the bits of sampleProbability.
    sharedProbability = 2,
  };

  // Written and read as one block, without padding. firstSampleId and sampleProbability
  // are 0 unless the layout names them.
  struct ObjectHeader {
    uint32_t id = 0;
    uint32_t sampleCount = 0;
    uint32_t layout = perSampleFields;
    uint32_t firstSampleId = 0;
    double probability = 0;
    uint64_t textOffset = 0;
    double sampleProbability = 0;
  };

  explicit SpillFile(const Settings& settings);
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;
  ~SpillFile();

  // Objects the file holds, counted from the first object of the dataset; 0 once
  // dropped.
  uint32_t getObjectCount() const { return objects; }
  bool isOpen() const { return descriptor >= 0; }
  uint64_t getByteSize() const { return flushedSize + pending; }

  // Appends the object that follows the last one held. Does nothing once dropped; may
  // drop the file.
  void append(const UObject& object, uint64_t textOffset);

  // Closes the file for good: the reader holds every object elsewhere.
  void release() { drop(); }

  // Makes every append readable and goes back to the first object; may drop the file.
  void restart();
  // The whole file, every append written, mapped read-only until it is dropped or mapped
  // again; nullptr when it is empty or cannot be mapped (or written out, which drops it).
  // getByteSize() is its length.
  const char* mapWhole();
  // Reads the next object's record in two steps, so that the caller can prepare its
  // holder between them. A spill file that cannot be read back is a Failure (status 2).
  void readHeader(ObjectHeader& header);
  // Every sample of the holder, which has the sample count of `header` and the
  // object's dimension.
  void readSamples(const ObjectHeader& header, UObject& holder);
  // The same values laid out flat: `coordinates` gets sampleCount x `dimension` floats,
  // `ids` and `probabilities` one value per sample, and are only written (and may be
  // nullptr) where the layout keeps the field in the sample records.
  void readValues(const ObjectHeader& header, uint32_t dimension, float* coordinates, uint32_t* ids,
                  double* probabilities);

 private:
  static constexpr size_t sampleIdBytes = sizeof(uint32_t);
  static constexpr size_t sampleProbabilityBytes = sizeof(double);

  static ObjectHeader headerOf(const UObject& object, uint64_t textOffset);
  template <bool idsInRecords, bool probabilitiesInRecords>
  void readSampleRecordsOfDimension(const ObjectHeader& header, UTuple* samples,
                                    uint32_t dimension);
  template <bool idsInRecords, bool probabilitiesInRecords, uint32_t fixedDimension>
  void readSampleRecords(const ObjectHeader& header, UTuple* samples, uint32_t dimension);

  void open(std::string directory);
  void drop();
  void flush();

  void put(const void* data, size_t length) {
    if (length <= capacity - pending) {
      std::memcpy(writeBuffer.get() + pending, data, length);
      pending += length;
    } else {
      putSlowly(static_cast<const char*>(data), length);
    }
  }
  void putSlowly(const char* data, size_t length);

  void get(void* data, size_t length) {
    if (length <= static_cast<size_t>(readLimit - readCursor)) {
      std::memcpy(data, readCursor, length);
      readCursor += length;
    } else {
      getSlowly(static_cast<char*>(data), length);
    }
  }
  void getSlowly(char* data, size_t length);
  void readSampleSlowly(const ObjectHeader& header, uint32_t index, UTuple& sample);
  template <bool idsInRecords, bool probabilitiesInRecords>
  void readValuesOfDimension(uint32_t count, uint32_t dimension, float* coordinates, uint32_t* ids,
                             double* probabilities);
  template <bool idsInRecords, bool probabilitiesInRecords, uint32_t fixedDimension>
  void readValueRecords(uint32_t count, uint32_t dimension, float* coordinates, uint32_t* ids,
                        double* probabilities);
  [[noreturn]] void failRead(const std::string& what) const;

  void unmap();

  int descriptor = -1;
  // mapWhole's mapping, of `mappedSize` bytes.
  void* mapping = nullptr;
  uint64_t mappedSize = 0;
  std::string place;  // names the file in messages
  uint64_t sizeLimit;
  uint32_t objects = 0;
  size_t capacity = 0;
  // Appends not yet written: they go to the file at `flushedSize`.
  std::unique_ptr<char[]> writeBuffer;
  size_t pending = 0;
  uint64_t flushedSize = 0;
  // Read-back window; `readOffset` is the file offset just past `readLimit`.
  std::unique_ptr<char[]> readBuffer;
  const char* readCursor = nullptr;
  const char* readLimit = nullptr;
  uint64_t readOffset = 0;
};
