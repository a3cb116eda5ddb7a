#include "SpillView.h"

#include <cstring>

#include "SpillFile.h"

namespace {
constexpr uint64_t headerBytes = sizeof(SpillFile::ObjectHeader);
constexpr uint32_t viewable = SpillFile::consecutiveIds | SpillFile::sharedProbability;

SpillFile::ObjectHeader headerAt(const char* at) {
  SpillFile::ObjectHeader header;
  std::memcpy(&header, at, sizeof header);
  return header;
}
}  // namespace

std::optional<SpillView> SpillView::of(const char* file, uint64_t size, uint32_t objects,
                                       uint32_t dimension, uint32_t maxObjects,
                                       uint64_t maxSamples) {
  if (file == nullptr || dimension == 0 || maxObjects == 0) return std::nullopt;
  SpillView view(file, dimension);
  const uint64_t sampleBytes = uint64_t{dimension} * sizeof(float);
  uint64_t offset = 0;
  uint64_t blockSamples = 0;
  for (uint32_t row = 0; row < objects; ++row) {
    if (size - offset < headerBytes) return std::nullopt;
    const SpillFile::ObjectHeader header = headerAt(file + offset);
    // An object without samples has no sample records to view.
    if (header.sampleCount != 0 && header.layout != viewable) return std::nullopt;
    // Never past the end of the file, whatever a header says.
    if (header.sampleCount > (size - offset - headerBytes) / sampleBytes) return std::nullopt;
    if (view.blocks.empty() || view.blocks.back().objects == maxObjects ||
        blockSamples >= maxSamples) {
      view.blocks.push_back({offset, row, 0, view.sampleCount});
      blockSamples = 0;
    }
    ++view.blocks.back().objects;
    blockSamples += header.sampleCount;
    view.sampleCount += header.sampleCount;
    offset += headerBytes + header.sampleCount * sampleBytes;
  }
  if (offset != size) return std::nullopt;
  view.objectCount = objects;
  return view;
}

ObjectRecord SpillView::Cursor::next() {
  const SpillFile::ObjectHeader header = headerAt(at);
  ObjectRecord record;
  record.id = header.id;
  record.sampleCount = header.sampleCount;
  record.dimension = dimension;
  record.probability = header.probability;
  // Every record's size is a multiple of 4 bytes and the mapping starts on a page, so the
  // coordinates lie aligned for floats.
  record.coordinates = reinterpret_cast<const float*>(at + headerBytes);
  record.firstSampleId = header.firstSampleId;
  record.sharedProbability = header.sampleProbability;
  at += headerBytes + uint64_t{header.sampleCount} * dimension * sizeof(float);
  return record;
}
