#include "LineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Failure.h"

namespace {
constexpr size_t initialBufferSize = size_t{1} << 20;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
}  // namespace

LineReader::LineReader(std::string fileName) : name(std::move(fileName)) {
  // Opening a FIFO waits for a writer for ever, and opening a device can act on it: such
  // names are refused before the open, and the open itself never waits, in case the name
  // leads elsewhere by then.
  struct stat status;
  if (::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) failNotRegular();
  descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) {
    throw Failure(Failure::badInput, std::string("cannot open: ") + std::strerror(errno), name);
  }
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    failNotRegular();
  }
  buffer.resize(initialBufferSize);
}

LineReader::LineReader(std::string fileName, uint64_t begin, uint64_t end, uint64_t linesBefore)
    : LineReader(std::move(fileName)) {
  firstOffset = readOffset = begin;
  readEnd = end;
  lines = linesBefore;
}

void LineReader::failNotRegular() const {
  throw Failure(Failure::badInput, "cannot open: not a regular file", name);
}

LineReader::~LineReader() {
  ::close(descriptor);
}

std::string LineReader::where(uint64_t line) const {
  return name + ": line " + std::to_string(line);
}

// Keeps the unread bytes, moved to the front, and reads behind them; the buffer doubles
// when a single line fills it. False when nothing more could be read.
bool LineReader::fill() {
  if (endOfFile) return false;
  if (start > 0) {
    std::memmove(buffer.data(), buffer.data() + start, end - start);
    end -= start;
    start = 0;
  }
  if (end == buffer.size()) buffer.resize(buffer.size() * 2);
  const size_t wanted =
      static_cast<size_t>(std::min<uint64_t>(buffer.size() - end, readEnd - readOffset));
  ssize_t got = 0;
  while (wanted > 0) {
    got = ::pread(descriptor, buffer.data() + end, wanted, static_cast<off_t>(readOffset));
    if (got >= 0 || errno != EINTR) break;
  }
  if (got < 0) {
    throw Failure(Failure::badInput, std::string("cannot read input: ") + std::strerror(errno),
                  where(lines + 1));
  }
  if (got == 0) {
    endOfFile = true;
    return false;
  }
  end += static_cast<size_t>(got);
  readOffset += static_cast<uint64_t>(got);
  return true;
}

bool LineReader::nextLine(std::string_view& line) {
  size_t searched = start;
  for (;;) {
    const void* found = std::memchr(buffer.data() + searched, '\n', end - searched);
    if (found != nullptr) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(found) - buffer.data());
      line = std::string_view(buffer.data() + start, at - start);
      start = at + 1;
      break;
    }
    searched = end - start;  // offset of the unsearched rest once fill() has moved it
    if (!fill()) {
      if (start == end) return false;
      line = std::string_view(buffer.data() + start, end - start);  // last line, no line end
      start = end;
      break;
    }
    searched += start;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Editors on some platforms begin a UTF-8 file with a byte-order mark; it is no part of
  // the first field.
  if (lines == 0 && firstOffset == 0 && line.substr(0, byteOrderMark.size()) == byteOrderMark) {
    line.remove_prefix(byteOrderMark.size());
  }
  ++lines;
  return true;
}

bool LineReader::nextContentLine(std::string_view& line, char comment) {
  while (nextLine(line)) {
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] != comment) return true;
  }
  return false;
}
