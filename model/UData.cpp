#include "UData.h"

#include <algorithm>
#include <string>

#include "Failure.h"

UData::UData(const std::string& fileName) : stream(fileName, Failure::cannotOpen) {
  readHeader();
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
}

// A count that the rest of the file cannot hold is rejected before anything is sized
// by it.
void UData::checkCountFits(uint64_t count, uint64_t bytesPerItem, const char* what) const {
  const uint64_t remaining = stream.fileSize() - std::min(stream.offset(), stream.fileSize());
  if (count > remaining / bytesPerItem) {
    stream.failAtLastItem(std::string(what) + " " + std::to_string(count) + " cannot fit in the " +
                          std::to_string(remaining) + " bytes left in the file");
  }
}

void UData::rewind() {
  if (!stream.unchanged()) {
    throw Failure(Failure::badInput, "dataset file changed while the run was reading it",
                  stream.fileName());
  }
  stream.seek(firstObjectPosition);
  readCount = 0;
  sampleSeen = false;
}

UObject& UData::readNext(UObject& holder) {
  stream.setRecord("object", readCount);
  stream.atEnd();  // so that the recorded start is the object's first item
  lastObjectPosition = stream.offset();
  holder.setDimension(dimension);
  const uint32_t id = stream.readUnsigned("object id");
  const uint32_t count = stream.readUnsigned("sample count");
  checkCountFits(count, (uint64_t{dimension} + 2) * 2, "sample count");
  holder.setSampleCount(count);
  if (!holder.hasStorage()) {
    // The caller's self-assignment of the holder would fail on this object.
    throw Failure(Failure::absentStorage, "object without samples read into an empty holder",
                  describeLastObject());
  }
  holder.setId(id);
  holder.setProbability(stream.readDouble("object probability"));
  for (uint32_t s = 0; s < count; ++s) {
    UTuple& sample = holder.sample(s);
    const uint32_t sampleId = stream.readUnsigned("sample id");
    if (sampleSeen && sampleId <= lastSampleId) {
      stream.failAtLastItem("sample id " + std::to_string(sampleId) +
                            " does not increase over the previous sample id " +
                            std::to_string(lastSampleId));
    }
    sampleSeen = true;
    lastSampleId = sampleId;
    sample.setId(sampleId);
    float* coordinates = sample.coordinateData();
    for (uint32_t l = 0; l < dimension; ++l) coordinates[l] = stream.readFloat("coordinate");
    sample.setProbability(stream.readDouble("sample probability"));
  }
  ++readCount;
  return holder;
}

std::string UData::describeLastObject() const {
  return stream.locate(lastObjectPosition);
}
