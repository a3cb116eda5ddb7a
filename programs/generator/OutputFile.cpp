/*
 * Gathers text in a fixed buffer and hands it to the descriptor when the buffer is full or the
 * file is closed; failures become a Failure whose text comes from errno.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Failure.h"

OutputFile::OutputFile(std::string fileName)
    : name(std::move(fileName)), buffer(new char[capacity]) {
  descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) fail("cannot create");
}

OutputFile::~OutputFile() {
  if (descriptor >= 0) ::close(descriptor);
}

void OutputFile::fail(const char* what) const {
  throw Failure(Failure::cannotWrite, std::string(what) + ": " + std::strerror(errno), name);
}

void OutputFile::put(std::string_view text) {
  while (!text.empty()) {
    if (used == capacity) flush();
    const size_t part = std::min(text.size(), capacity - used);
    std::memcpy(buffer.get() + used, text.data(), part);
    used += part;
    text.remove_prefix(part);
  }
}

void OutputFile::flush() {
  size_t written = 0;
  while (written < used) {
    const ssize_t put = ::write(descriptor, buffer.get() + written, used - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write of zero bytes is no reported error and sets no errno, so one is supplied for
      // fail() to describe.
      if (put == 0) errno = EIO;
      fail("cannot write");
    }
    written += static_cast<size_t>(put);
  }
  used = 0;
}

void OutputFile::close() {
  flush();
  const int result = ::close(descriptor);
  // Cleared before the result is checked, so the destructor does not close the descriptor a second
  // time when fail() throws.
  descriptor = -1;
  if (result != 0) fail("cannot write");
}
