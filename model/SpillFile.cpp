#include "SpillFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "Failure.h"

// The header goes to the file and comes back as one block of bytes.
static_assert(sizeof(SpillFile::ObjectHeader) == 40, "the object header has no padding");
static_assert(std::is_trivially_copyable_v<SpillFile::ObjectHeader>);

SpillFile::SpillFile(const Settings& settings) : sizeLimit(settings.sizeLimit) {
  if (!settings.enabled || settings.bufferSize == 0) return;
  open(settings.directory);
  if (!isOpen()) return;
  capacity = settings.bufferSize;
  writeBuffer.reset(new char[capacity]);
  readBuffer.reset(new char[capacity]);
  readCursor = readLimit = readBuffer.get();
}

SpillFile::~SpillFile() {
  unmap();
  if (isOpen()) ::close(descriptor);
}

void SpillFile::open(std::string directory) {
  if (directory.empty()) {
    const char* temporary = std::getenv("TMPDIR");
    directory = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
  }
  place = "spill file in " + directory;
  descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (isOpen()) return;
  // Not every file system offers unnamed files; a named one unlinked at once is as good
  // once this process holds it open.
  std::string pattern = directory + "/ravlek-spill-XXXXXX";
  descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (isOpen()) ::unlink(pattern.c_str());
}

void SpillFile::drop() {
  unmap();
  if (isOpen()) ::close(descriptor);
  descriptor = -1;
  objects = 0;
  pending = 0;
  flushedSize = 0;
  readCursor = readLimit = readBuffer.get();
  readOffset = 0;
}

// Ids are compared in 64 bits, so that an id following the largest one can never look
// consecutive by wrapping to 0; probabilities by their bits, so that -0 and 0, or NaNs of
// different payloads, never share a record.
SpillFile::ObjectHeader SpillFile::headerOf(const UObject& object, uint64_t textOffset) {
  ObjectHeader header;
  header.id = object.getId();
  header.sampleCount = object.getSampleCount();
  header.probability = object.getProbability();
  header.textOffset = textOffset;
  if (header.sampleCount == 0) return header;
  const UTuple& first = object.sample(0);
  header.firstSampleId = first.getId();
  header.sampleProbability = first.getProbability();
  bool consecutive = true;
  bool shared = true;
  for (uint32_t s = 1; s < header.sampleCount; ++s) {
    const UTuple& sample = object.sample(s);
    const double probability = sample.getProbability();
    consecutive = consecutive && uint64_t{header.firstSampleId} + s == sample.getId();
    shared =
        shared && std::memcmp(&probability, &header.sampleProbability, sizeof probability) == 0;
  }
  header.layout = (consecutive ? consecutiveIds : perSampleFields) |
                  (shared ? sharedProbability : perSampleFields);
  if (!consecutive) header.firstSampleId = 0;
  if (!shared) header.sampleProbability = 0;
  return header;
}

void SpillFile::append(const UObject& object, uint64_t textOffset) {
  if (!isOpen()) return;
  const ObjectHeader header = headerOf(object, textOffset);
  put(&header, sizeof header);
  const bool idsInRecords = (header.layout & consecutiveIds) == 0;
  const bool probabilitiesInRecords = (header.layout & sharedProbability) == 0;
  const size_t coordinateBytes = size_t{object.getDimension()} * sizeof(float);
  for (uint32_t s = 0; s < header.sampleCount; ++s) {
    const UTuple& sample = object.sample(s);
    const uint32_t id = sample.getId();
    const double probability = sample.getProbability();
    if (idsInRecords) put(&id, sampleIdBytes);
    // Samples of dimension 0 have no block to copy from.
    if (coordinateBytes != 0) put(sample.coordinateData(), coordinateBytes);
    if (probabilitiesInRecords) put(&probability, sampleProbabilityBytes);
  }
  // A drop on the way leaves the rest of the record in a buffer nobody reads.
  if (isOpen()) ++objects;
}

// Fills the buffer, writes it out and carries on; after a drop the bytes still go
// through the buffer and are discarded, which keeps this loop simple.
void SpillFile::putSlowly(const char* data, size_t length) {
  while (length > 0) {
    const size_t part = std::min(length, capacity - pending);
    std::memcpy(writeBuffer.get() + pending, data, part);
    pending += part;
    data += part;
    length -= part;
    if (pending == capacity) flush();
  }
}

void SpillFile::flush() {
  if (!isOpen()) {
    pending = 0;
    return;
  }
  if (pending > sizeLimit || flushedSize > sizeLimit - pending) {
    drop();
    return;
  }
  const char* data = writeBuffer.get();
  size_t left = pending;
  while (left > 0) {
    const ssize_t written = ::pwrite(descriptor, data, left, static_cast<off_t>(flushedSize));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // No room, or the file system failed us: parsing the text is always possible.
      drop();
      return;
    }
    data += written;
    left -= static_cast<size_t>(written);
    flushedSize += static_cast<uint64_t>(written);
  }
  pending = 0;
}

void SpillFile::restart() {
  flush();
  readCursor = readLimit = readBuffer.get();
  readOffset = 0;
}

const char* SpillFile::mapWhole() {
  flush();
  if (!isOpen() || flushedSize == 0) return nullptr;
  if (mapping != nullptr && mappedSize == flushedSize) return static_cast<const char*>(mapping);
  unmap();
  if (flushedSize > std::numeric_limits<size_t>::max()) return nullptr;
  void* map =
      ::mmap(nullptr, static_cast<size_t>(flushedSize), PROT_READ, MAP_SHARED, descriptor, 0);
  if (map == MAP_FAILED) return nullptr;
  mapping = map;
  mappedSize = flushedSize;
  return static_cast<const char*>(mapping);
}

void SpillFile::unmap() {
  if (mapping != nullptr) ::munmap(mapping, static_cast<size_t>(mappedSize));
  mapping = nullptr;
  mappedSize = 0;
}

void SpillFile::readHeader(ObjectHeader& header) {
  get(&header, sizeof header);
}

namespace {
// One sample record that lies whole in memory; the fields it lacks come from the header.
// A dimension known at compile time makes the coordinates one fixed-size copy; the
// general loop, vectorised behind checks for overlap, made a pass at dimension 4 about a
// third slower.
template <bool idInRecord, bool probabilityInRecord, uint32_t fixedDimension>
void decodeSample(const char* record, uint32_t dimension, uint32_t id, double probability,
                  UTuple& sample) {
  if constexpr (idInRecord) {
    std::memcpy(&id, record, sizeof id);
    record += sizeof id;
  }
  float* coordinates = sample.coordinateData();
  if constexpr (fixedDimension != 0) {
    std::memcpy(coordinates, record, fixedDimension * sizeof(float));
    record += fixedDimension * sizeof(float);
  } else {
    // Element by element: for the few coordinates of usual datasets this beats a call.
    for (uint32_t l = 0; l < dimension; ++l) {
      std::memcpy(coordinates + l, record, sizeof(float));
      record += sizeof(float);
    }
  }
  if constexpr (probabilityInRecord) std::memcpy(&probability, record, sizeof probability);
  sample.setId(id);
  sample.setProbability(probability);
}
}  // namespace

void SpillFile::readSamples(const ObjectHeader& header, UObject& holder) {
  if (header.sampleCount == 0) return;
  // A holder with fewer samples than the record fails here (index out of range) rather
  // than being written past.
  if (holder.getSampleCount() < header.sampleCount) holder.sample(header.sampleCount - 1);
  UTuple* samples = &holder.sample(0);
  const uint32_t dimension = holder.getDimension();
  // One branch per object, so that the loop over its samples has none on the layout.
  switch (header.layout) {
    case consecutiveIds | sharedProbability:
      return readSampleRecordsOfDimension<false, false>(header, samples, dimension);
    case consecutiveIds:
      return readSampleRecordsOfDimension<false, true>(header, samples, dimension);
    case sharedProbability:
      return readSampleRecordsOfDimension<true, false>(header, samples, dimension);
    case perSampleFields:
      return readSampleRecordsOfDimension<true, true>(header, samples, dimension);
    default:
      failRead("unknown record layout " + std::to_string(header.layout));
  }
}

// The dimensions of most uncertain datasets get a loop of their own.
template <bool idsInRecords, bool probabilitiesInRecords>
void SpillFile::readSampleRecordsOfDimension(const ObjectHeader& header, UTuple* samples,
                                             uint32_t dimension) {
  switch (dimension) {
    case 0:
      // Records of no coordinates may take no bytes at all: nothing to count whole ones by.
      for (uint32_t s = 0; s < header.sampleCount; ++s) readSampleSlowly(header, s, samples[s]);
      return;
    case 1:
      return readSampleRecords<idsInRecords, probabilitiesInRecords, 1>(header, samples, 1);
    case 2:
      return readSampleRecords<idsInRecords, probabilitiesInRecords, 2>(header, samples, 2);
    case 3:
      return readSampleRecords<idsInRecords, probabilitiesInRecords, 3>(header, samples, 3);
    case 4:
      return readSampleRecords<idsInRecords, probabilitiesInRecords, 4>(header, samples, 4);
    default:
      return readSampleRecords<idsInRecords, probabilitiesInRecords, 0>(header, samples, dimension);
  }
}

template <bool idsInRecords, bool probabilitiesInRecords, uint32_t fixedDimension>
void SpillFile::readSampleRecords(const ObjectHeader& header, UTuple* samples, uint32_t dimension) {
  const uint32_t count = header.sampleCount;
  const uint32_t firstId = header.firstSampleId;
  const double sharedProbability = header.sampleProbability;
  const size_t recordBytes = (idsInRecords ? sampleIdBytes : 0) +
                             size_t{dimension} * sizeof(float) +
                             (probabilitiesInRecords ? sampleProbabilityBytes : 0);
  for (uint32_t s = 0; s < count;) {
    // The records that lie whole in the window need no check each.
    const size_t whole = static_cast<size_t>(readLimit - readCursor) / recordBytes;
    if (whole == 0) {
      readSampleSlowly(header, s, samples[s]);
      ++s;
      continue;
    }
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(count, s + uint64_t{whole}));
    // A local cursor: the copies into the samples could otherwise alias the member and
    // force it to memory after every record.
    const char* record = readCursor;
    for (; s < end; ++s) {
      decodeSample<idsInRecords, probabilitiesInRecords, fixedDimension>(
          record, dimension, firstId + s, sharedProbability, samples[s]);
      record += recordBytes;
    }
    readCursor = record;
  }
}

void SpillFile::readSampleSlowly(const ObjectHeader& header, uint32_t index, UTuple& sample) {
  uint32_t id = header.firstSampleId + index;
  double probability = header.sampleProbability;
  if ((header.layout & consecutiveIds) == 0) get(&id, sampleIdBytes);
  if (sample.getDimension() != 0) {
    get(sample.coordinateData(), size_t{sample.getDimension()} * sizeof(float));
  }
  if ((header.layout & sharedProbability) == 0) get(&probability, sampleProbabilityBytes);
  sample.setId(id);
  sample.setProbability(probability);
}

void SpillFile::readValues(const ObjectHeader& header, uint32_t dimension, float* coordinates,
                           uint32_t* ids, double* probabilities) {
  const uint32_t count = header.sampleCount;
  switch (header.layout) {
    case consecutiveIds | sharedProbability:
      // The sample records are the coordinates alone: one block.
      get(coordinates, size_t{count} * dimension * sizeof(float));
      return;
    case consecutiveIds:
      return readValuesOfDimension<false, true>(count, dimension, coordinates, ids, probabilities);
    case sharedProbability:
      return readValuesOfDimension<true, false>(count, dimension, coordinates, ids, probabilities);
    case perSampleFields:
      return readValuesOfDimension<true, true>(count, dimension, coordinates, ids, probabilities);
    default:
      failRead("unknown record layout " + std::to_string(header.layout));
  }
}

template <bool idsInRecords, bool probabilitiesInRecords>
void SpillFile::readValuesOfDimension(uint32_t count, uint32_t dimension, float* coordinates,
                                      uint32_t* ids, double* probabilities) {
  switch (dimension) {
    case 1:
      return readValueRecords<idsInRecords, probabilitiesInRecords, 1>(count, 1, coordinates, ids,
                                                                       probabilities);
    case 2:
      return readValueRecords<idsInRecords, probabilitiesInRecords, 2>(count, 2, coordinates, ids,
                                                                       probabilities);
    case 3:
      return readValueRecords<idsInRecords, probabilitiesInRecords, 3>(count, 3, coordinates, ids,
                                                                       probabilities);
    case 4:
      return readValueRecords<idsInRecords, probabilitiesInRecords, 4>(count, 4, coordinates, ids,
                                                                       probabilities);
    default:
      return readValueRecords<idsInRecords, probabilitiesInRecords, 0>(
          count, dimension, coordinates, ids, probabilities);
  }
}

// As readSampleRecords, into flat lists; a record that straddles the end of the window is
// read field by field. The reader's datasets have at least one coordinate per sample.
template <bool idsInRecords, bool probabilitiesInRecords, uint32_t fixedDimension>
void SpillFile::readValueRecords(uint32_t count, uint32_t dimension, float* coordinates,
                                 uint32_t* ids, double* probabilities) {
  const size_t coordinateBytes = size_t{dimension} * sizeof(float);
  const size_t recordBytes = (idsInRecords ? sampleIdBytes : 0) + coordinateBytes +
                             (probabilitiesInRecords ? sampleProbabilityBytes : 0);
  for (uint32_t s = 0; s < count;) {
    const size_t whole = static_cast<size_t>(readLimit - readCursor) / recordBytes;
    if (whole == 0) {
      if constexpr (idsInRecords) get(ids + s, sampleIdBytes);
      get(coordinates + size_t{s} * dimension, coordinateBytes);
      if constexpr (probabilitiesInRecords) get(probabilities + s, sampleProbabilityBytes);
      ++s;
      continue;
    }
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(count, s + uint64_t{whole}));
    const char* record = readCursor;
    for (; s < end; ++s) {
      if constexpr (idsInRecords) {
        std::memcpy(ids + s, record, sampleIdBytes);
        record += sampleIdBytes;
      }
      float* sampleCoordinates = coordinates + size_t{s} * dimension;
      if constexpr (fixedDimension != 0) {
        std::memcpy(sampleCoordinates, record, fixedDimension * sizeof(float));
        record += fixedDimension * sizeof(float);
      } else {
        for (uint32_t l = 0; l < dimension; ++l) {
          std::memcpy(sampleCoordinates + l, record, sizeof(float));
          record += sizeof(float);
        }
      }
      if constexpr (probabilitiesInRecords) {
        std::memcpy(probabilities + s, record, sampleProbabilityBytes);
        record += sampleProbabilityBytes;
      }
    }
    readCursor = record;
  }
}

void SpillFile::getSlowly(char* data, size_t length) {
  for (;;) {
    const size_t part = std::min(length, static_cast<size_t>(readLimit - readCursor));
    std::memcpy(data, readCursor, part);
    readCursor += part;
    data += part;
    length -= part;
    if (length == 0) return;
    if (readOffset >= flushedSize) failRead("record past the end of the file");
    const size_t want = static_cast<size_t>(std::min<uint64_t>(capacity, flushedSize - readOffset));
    ssize_t got;
    do {
      got = ::pread(descriptor, readBuffer.get(), want, static_cast<off_t>(readOffset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) failRead(std::strerror(errno));
    if (got == 0) failRead("file ends early");
    readOffset += static_cast<uint64_t>(got);
    readCursor = readBuffer.get();
    readLimit = readCursor + got;
  }
}

void SpillFile::failRead(const std::string& what) const {
  throw Failure(Failure::badInput, "cannot read the spill file back: " + what, place);
}
