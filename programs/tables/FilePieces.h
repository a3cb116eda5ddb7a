#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ThreadTeam;

// A text file cut into pieces of whole lines, for reading them on several threads at once:
// bytes [begin, end) of the file, the lines and the content lines (neither blank nor a
// comment) each piece holds, and those before it, so that a piece's reader numbers its lines
// and places its rows as a reading from the start would.
class FilePieces {
 public:
  struct Piece {
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t linesBefore = 0;
    uint64_t rowsBefore = 0;
    uint64_t lines = 0;
    uint64_t rows = 0;
  };

  // Bytes [from, the end of the file) in about `count` pieces, their lines counted on
  // `threads` threads of `team`; `linesBefore` lines and `rowsBefore` content lines come
  // before `from`, which starts a line. No piece when the file cannot be read.
  FilePieces(const std::string& fileName, uint64_t from, uint64_t count, uint64_t linesBefore,
             uint64_t rowsBefore, char comment, uint32_t threads, ThreadTeam& team);

  std::vector<Piece>& pieces() { return cut; }
  uint64_t getRows() const { return cut.empty() ? 0 : cut.back().rowsBefore + cut.back().rows; }
  // work(p) for every piece p, on the threads of the team, each piece once.
  void forEach(const std::function<void(size_t)>& work);

  // The size of a regular file; 0 for anything else.
  static uint64_t sizeOf(const std::string& fileName);

 private:
  std::vector<Piece> cut;
  uint32_t threads;
  ThreadTeam& team;
};
