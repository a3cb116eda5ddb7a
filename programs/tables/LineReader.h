#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads a text file line by line through one buffer that grows only for a line longer
// than itself. Lines come without their line end; a carriage return before the line feed
// (a file written on another platform) is dropped too, and so is a UTF-8 byte-order mark
// at the start of the file.
class LineReader {
 public:
  // A file that cannot be opened or is not a regular file is a Failure with status 2; a
  // FIFO or device is refused without opening it.
  explicit LineReader(std::string fileName);
  // Reads only bytes [begin, end) of the file, which begin and end at line boundaries, their
  // lines numbered after `linesBefore`: a piece of a file that several readers share.
  LineReader(std::string fileName, uint64_t begin, uint64_t end, uint64_t linesBefore);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  virtual ~LineReader();

  // The view stays valid until the next call.
  bool nextLine(std::string_view& line);
  // The next line that holds something other than blanks and tabs and does not start
  // (after them) with `comment`.
  bool nextContentLine(std::string_view& line, char comment);
  // File offset of the first byte not yet handed out.
  uint64_t offset() const { return readOffset - (end - start); }
  // Number of the line read last, from 1.
  uint64_t getLineNumber() const { return lines; }
  const std::string& getFileName() const { return name; }
  // "file: line 7" for the line read last, or for a given line.
  std::string where() const { return where(lines); }
  std::string where(uint64_t line) const;

 private:
  bool fill();
  [[noreturn]] void failNotRegular() const;

  std::string name;
  int descriptor = -1;
  std::vector<char> buffer;
  size_t start = 0;  // first byte not yet handed out
  size_t end = 0;    // one past the last byte read
  bool endOfFile = false;
  uint64_t lines = 0;
  uint64_t firstOffset = 0;  // of the first byte read
  uint64_t readOffset = 0;   // of the next byte to read
  uint64_t readEnd = UINT64_MAX;
};
