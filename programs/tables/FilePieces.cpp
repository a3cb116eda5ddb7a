#include "FilePieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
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
  ::close(descriptor);
  forEach([&](size_t p) {
    Piece& piece = cut[p];
    LineReader lines(fileName, piece.begin, piece.end, 0);
    std::string_view line;
    while (lines.nextContentLine(line, comment)) ++piece.rows;
    piece.lines = lines.getLineNumber();
  });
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
