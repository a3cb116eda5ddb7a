#include "FilePieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>

#include "LineReader.h"
#include "ThreadTeam.h"

namespace {

// The first line boundary at or after `at` (past `from`): just past a line feed, or the end.
uint64_t lineStartFrom(int descriptor, uint64_t at, uint64_t size) {
  char block[1 << 16];
  for (uint64_t from = at - 1; from < size;) {
    const ssize_t got = ::pread(descriptor, block, sizeof block, static_cast<off_t>(from));
    if (got <= 0) return size;
    if (const void* found = std::memchr(block, '\n', static_cast<size_t>(got))) {
      return from + static_cast<uint64_t>(static_cast<const char*>(found) - block) + 1;
    }
    from += static_cast<uint64_t>(got);
  }
  return size;
}

// Blanks, line ends and the comment mark: a line that starts with none of them holds
// content, whatever follows.
bool mayStartNoContent(unsigned char c, unsigned char comment) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == comment;
}

// The lines of bytes [begin, end), which start a line, when each of them surely holds
// content: its first byte is none of mayStartNoContent's, nor the first of a byte-order
// mark at the start of the file. False where a line may not, or on a read error.
bool countContentLines(int descriptor, uint64_t begin, uint64_t end, char comment,
                       uint64_t& lines) {
  constexpr size_t blockSize = size_t{1} << 18;
  std::unique_ptr<unsigned char[]> block(new unsigned char[blockSize]);
  const unsigned char mark = static_cast<unsigned char>(comment);
  uint64_t lineEnds = 0;
  unsigned odd = 0;
  bool afterLineEnd = true;  // the next byte starts a line
  unsigned char last = '\n';
  for (uint64_t at = begin; at < end;) {
    const ssize_t got = ::pread(descriptor, block.get(),
                                static_cast<size_t>(std::min<uint64_t>(blockSize, end - at)),
                                static_cast<off_t>(at));
    if (got <= 0) return false;
    const size_t size = static_cast<size_t>(got);
    if (afterLineEnd) odd |= mayStartNoContent(block[0], mark);
    // The file's first line may start with a byte-order mark, which is no content.
    if (at == 0) odd |= block[0] == 0xEF;
    // From line end to line end, each line's first byte looked at.
    const unsigned char* const blockEnd = block.get() + size;
    for (const unsigned char* line = block.get();;) {
      const void* found = std::memchr(line, '\n', static_cast<size_t>(blockEnd - line));
      if (found == nullptr) break;
      line = static_cast<const unsigned char*>(found) + 1;
      if (line == blockEnd) break;
      ++lineEnds;
      odd |= mayStartNoContent(*line, mark);
    }
    last = block[size - 1];
    lineEnds += last == '\n';
    afterLineEnd = last == '\n';
    at += size;
    if (odd != 0) return false;
  }
  lines = lineEnds + (begin < end && last != '\n' ? 1 : 0);
  return true;
}

}  // namespace

uint64_t FilePieces::sizeOf(const std::string& fileName) {
  struct stat status;
  if (::stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<uint64_t>(status.st_size);
}

FilePieces::FilePieces(const std::string& fileName, uint64_t from, uint64_t count,
                       uint64_t linesBefore, uint64_t rowsBefore, char comment, uint32_t threads,
                       ThreadTeam& team)
    : threads(threads), team(team) {
  const int descriptor = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return;
  struct stat status;
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && count > 0) {
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    const uint64_t step = size > from ? (size - from) / count : 0;
    uint64_t begin = from;
    for (uint64_t p = 1; p <= count && begin < size; ++p) {
      const uint64_t end =
          p == count || step == 0 ? size : lineStartFrom(descriptor, from + step * p, size);
      if (end <= begin) continue;
      cut.push_back({begin, end});
      begin = end;
    }
  }
  forEach([&](size_t p) {
    Piece& piece = cut[p];
    // Most lines of a table hold content: they are counted a block at a time, and a piece
    // with a line that may not is read line by line.
    if (countContentLines(descriptor, piece.begin, piece.end, comment, piece.lines)) {
      piece.rows = piece.lines;
      return;
    }
    LineReader lines(fileName, piece.begin, piece.end, 0);
    std::string_view line;
    piece.rows = 0;
    while (lines.nextContentLine(line, comment)) ++piece.rows;
    piece.lines = lines.getLineNumber();
  });
  ::close(descriptor);
  for (size_t p = 0; p < cut.size(); ++p) {
    cut[p].linesBefore = p == 0 ? linesBefore : cut[p - 1].linesBefore + cut[p - 1].lines;
    cut[p].rowsBefore = p == 0 ? rowsBefore : cut[p - 1].rowsBefore + cut[p - 1].rows;
  }
}

void FilePieces::forEach(const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  team.run(threads, [&](uint32_t) {
    for (size_t p; (p = next.fetch_add(1)) < cut.size();) work(p);
  });
}
