#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "RecordStore.h"

// The records of a spill file seen in place, once the file holds every object a pass reads
// and lies mapped in memory: a pass then takes them where the page cache holds them, on any
// thread and without copying, as it takes records held in memory.
//
// A record whose header gives its samples' ids and probability (consecutive ids, one
// probability) keeps nothing but coordinates in its sample records, one sample after the
// other: exactly what a record view needs. A file with any other record is not viewed.
//
// The objects are cut into blocks as the reader stages them: up to a number of objects,
// and none after the one that brings a block's samples to a number of samples.
class SpillView {
 public:
  // The blocks of the passes: enough work for every thread, little enough to stay in cache.
  static constexpr uint32_t objectsPerBlock = 2048;
  static constexpr uint64_t samplesPerBlock = 16384;

  struct Block {
    // Of its first record, from the start of the file.
    uint64_t offset = 0;
    uint32_t firstRow = 0;
    uint32_t objects = 0;
    uint64_t firstSample = 0;
  };

  // The view of `objects` records of `dimension` that fill the `size` bytes at `file` whole;
  // nullopt when a record cannot be viewed or the bytes are not exactly those records.
  static std::optional<SpillView> of(const char* file, uint64_t size, uint32_t objects,
                                     uint32_t dimension, uint32_t maxObjects, uint64_t maxSamples);

  uint32_t getObjectCount() const { return objectCount; }
  uint64_t getSampleCount() const { return sampleCount; }
  uint32_t getDimension() const { return dimension; }
  uint32_t getBlockCount() const { return static_cast<uint32_t>(blocks.size()); }
  const Block& block(uint32_t index) const { return blocks[index]; }

  // The records of one block, one after the other.
  class Cursor {
   public:
    Cursor(const char* at, uint32_t dimension) : at(at), dimension(dimension) {}
    ObjectRecord next();

   private:
    const char* at;
    uint32_t dimension;
  };
  Cursor recordsOf(uint32_t block) const { return {file + blocks[block].offset, dimension}; }

 private:
  SpillView(const char* file, uint32_t dimension) : file(file), dimension(dimension) {}

  const char* file;
  uint32_t dimension;
  uint32_t objectCount = 0;
  uint64_t sampleCount = 0;
  std::vector<Block> blocks;
};
