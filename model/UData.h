#pragma once

#include <cstdint>
#include <string>

#include "TextReader.h"
#include "UObject.h"

// The dataset reader. Hands out the objects of a dataset file one at a time, in file
// order, into a holder that the caller owns, and goes back to the first object for the
// next pass. It keeps the header and its read buffer, never the dataset.
//
// File: objectCount dimension, then per object: id sampleCount probability, then per
// sample: id, `dimension` coordinates, probability; any whitespace separates items.
//
// A file that cannot be opened is a Failure with status -1. Content that is not a
// valid dataset is a Failure with status 2 naming the file, the object and the line.
class UData {
 public:
  explicit UData(const std::string& fileName);
  virtual ~UData();

  void rewind();
  bool hasNext() const { return readCount < objectCount; }
  // Reads the next object into `holder` and returns it, reusing the holder's samples
  // when the sample count is unchanged.
  UObject& readNext(UObject& holder);

  uint32_t getObjectCount() const { return objectCount; }
  uint32_t getDimension() const { return dimension; }
  const std::string& getFileName() const { return stream.fileName(); }
  // Where the object read last starts: "file: object 3, line 7".
  std::string describeLastObject() const;

 private:
  void readHeader();
  void checkCountFits(uint64_t count, uint64_t bytesPerItem, const char* what) const;

  TextReader stream;
  uint32_t objectCount = 0;
  uint32_t dimension = 0;
  uint64_t firstObjectPosition = 0;
  uint32_t readCount = 0;
  uint64_t lastObjectPosition = 0;
  // Sample ids must increase strictly over the whole file.
  bool sampleSeen = false;
  uint32_t lastSampleId = 0;
};
