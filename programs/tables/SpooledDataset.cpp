/*
 * Gathers input in a temporary file that has no name left. Text given to put() collects in a
 * buffer, and copyFrom() moves a descriptor's bytes through the same buffer; both end in
 * writeAll(), so the file keeps the order of the calls. Buffered text may not be in the file until
 * finish() has run.
 */
#include "SpooledDataset.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Failure.h"

namespace {

std::string temporaryDirectory() {
  const char* directory = std::getenv("TMPDIR");
  return directory != nullptr && *directory != '\0' ? directory : "/tmp";
}

}  // namespace

SpooledDataset::SpooledDataset() : buffer(new char[capacity]) {
  std::string name = temporaryDirectory() + "/ravlek-input-XXXXXX";
  // mkstemp replaces the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  descriptor = ::mkstemp(pattern.data());
  if (descriptor < 0) {
    throw Failure(
        Failure::cannotWrite,
        std::string("cannot create a temporary file for the input: ") + std::strerror(errno), name);
  }
  ::unlink(pattern.data());
  // With the name unlinked, this path leads to the file only within this process and while the
  // descriptor stays open.
  path = "/proc/self/fd/" + std::to_string(descriptor);
}

SpooledDataset::~SpooledDataset() {
  if (descriptor >= 0) ::close(descriptor);
}

void SpooledDataset::put(std::string_view text) {
  if (text.size() > capacity - used) flushBuffer();
  // Such text has already forced the flush above, so writing it directly keeps the order.
  if (text.size() > capacity) {
    writeAll(text.data(), text.size());
    return;
  }
  std::memcpy(buffer.get() + used, text.data(), text.size());
  used += text.size();
}

void SpooledDataset::copyFrom(int from, const std::string& shownName) {
  // The reads below overwrite the buffer from its start, so pending text must go out first.
  flushBuffer();
  while (true) {
    const ssize_t got = ::read(from, buffer.get(), capacity);
    if (got == 0) return;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Failure(Failure::badInput, std::string("cannot read: ") + std::strerror(errno),
                    shownName);
    }
    writeAll(buffer.get(), static_cast<size_t>(got));
  }
}

void SpooledDataset::finish() {
  flushBuffer();
}

void SpooledDataset::flushBuffer() {
  writeAll(buffer.get(), used);
  used = 0;
}

void SpooledDataset::writeAll(const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(descriptor, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw Failure(
          Failure::cannotWrite,
          std::string("cannot write the temporary copy of the input: ") + std::strerror(errno),
          temporaryDirectory());
    }
    // A write may take only part: 10 of 25 bytes leaves 15 for the next round.
    data += written;
    length -= static_cast<size_t>(written);
  }
}
