#include "SpillFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "Failure.h"

SpillFile::Settings SpillFile::Settings::fromEnvironment() {
  Settings settings;
  const char* value = std::getenv("RAVLEK_SPILL");
  if (value == nullptr || *value == '\0' || std::strcmp(value, "on") == 0) return settings;
  if (std::strcmp(value, "off") == 0) {
    settings.enabled = false;
    return settings;
  }
  throw Failure(Failure::badInput, "unknown value '" + std::string(value) + "', expected on or off",
                "environment variable RAVLEK_SPILL");
}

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
  if (isOpen()) ::close(descriptor);
  descriptor = -1;
  objects = 0;
  pending = 0;
  flushedSize = 0;
  readCursor = readLimit = readBuffer.get();
  readOffset = 0;
}

void SpillFile::append(const UObject& object, uint64_t textOffset) {
  if (!isOpen()) return;
  const ObjectHeader header{object.getId(), object.getSampleCount(), object.getProbability(),
                            textOffset};
  put(&header.id, sizeof header.id);
  put(&header.sampleCount, sizeof header.sampleCount);
  put(&header.probability, sizeof header.probability);
  put(&header.textOffset, sizeof header.textOffset);
  const size_t coordinateBytes = size_t{object.getDimension()} * sizeof(float);
  for (uint32_t s = 0; s < header.sampleCount; ++s) {
    const UTuple& sample = object.sample(s);
    const uint32_t id = sample.getId();
    const double probability = sample.getProbability();
    put(&id, sampleIdBytes);
    put(sample.coordinateData(), coordinateBytes);
    put(&probability, sampleProbabilityBytes);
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

void SpillFile::readHeader(ObjectHeader& header) {
  get(&header.id, sizeof header.id);
  get(&header.sampleCount, sizeof header.sampleCount);
  get(&header.probability, sizeof header.probability);
  get(&header.textOffset, sizeof header.textOffset);
}

namespace {
// One sample record that lies whole in memory.
void decodeSample(const char* record, uint32_t dimension, UTuple& sample) {
  uint32_t id;
  double probability;
  std::memcpy(&id, record, sizeof id);
  record += sizeof id;
  // Element by element: for the few coordinates of usual datasets this beats a call.
  float* coordinates = sample.coordinateData();
  for (uint32_t l = 0; l < dimension; ++l) {
    std::memcpy(coordinates + l, record, sizeof(float));
    record += sizeof(float);
  }
  std::memcpy(&probability, record, sizeof probability);
  sample.setId(id);
  sample.setProbability(probability);
}
}  // namespace

void SpillFile::readSamples(UObject& holder) {
  const uint32_t count = holder.getSampleCount();
  if (count == 0) return;
  const uint32_t dimension = holder.getDimension();
  const size_t recordBytes =
      sampleIdBytes + size_t{dimension} * sizeof(float) + sampleProbabilityBytes;
  UTuple* samples = &holder.sample(0);
  for (uint32_t s = 0; s < count;) {
    // The records that lie whole in the window need no check each.
    const size_t whole = static_cast<size_t>(readLimit - readCursor) / recordBytes;
    if (whole == 0) {
      readSampleSlowly(samples[s++]);
      continue;
    }
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(count, s + uint64_t{whole}));
    for (; s < end; ++s) {
      decodeSample(readCursor, dimension, samples[s]);
      readCursor += recordBytes;
    }
  }
}

void SpillFile::readSampleSlowly(UTuple& sample) {
  uint32_t id;
  double probability;
  get(&id, sampleIdBytes);
  get(sample.coordinateData(), size_t{sample.getDimension()} * sizeof(float));
  get(&probability, sampleProbabilityBytes);
  sample.setId(id);
  sample.setProbability(probability);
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
