#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "TextReader.h"

// The items of a file that a TextReader has open, from any offset on, read through a
// buffer of its own (TextReader::readAt), so that several threads can each read a part of
// the same file. Items are separated as TextReader separates them. It reports nothing:
// a read error or an item longer than the buffer ends the items and sets failed(), and
// the caller leaves such a text to TextReader, which says what is wrong.
class ItemCursor {
 public:
  ItemCursor(const TextReader& file, size_t bufferSize);

  void seek(uint64_t offset);
  // The next item, valid until the next call; false at the end of the file or once failed.
  bool next(std::string_view& item) {
    const char* at = cursor;
    while (at < limit && TextReader::isSeparator(*at)) ++at;
    if (at == limit) return nextAcrossRefill(item);
    // The byte at `limit` is a separator of its own, so that the item's loop needs no bound.
    const char* start = at;
    for (;;) {
      // Bytes above the space are never separators; below it only a few are.
      while (static_cast<unsigned char>(*at) > ' ') ++at;
      if (TextReader::isSeparator(*at)) break;
      ++at;
    }
    // An item that reaches the end of the buffer may go on past it.
    if (at == limit) return nextAcrossRefill(item);
    itemStart = start;
    cursor = at;
    item = std::string_view(start, static_cast<size_t>(at - start));
    return true;
  }
  // File offset of the item `next` gave last.
  uint64_t itemOffset() const { return bufferStart + static_cast<uint64_t>(itemStart - base()); }
  bool failed() const { return readFailed; }

 private:
  const char* base() const { return buffer.get(); }
  void markLimit();
  bool nextAcrossRefill(std::string_view& item);
  bool refill(const char* keepFrom);

  const TextReader& file;
  size_t capacity;
  // capacity + 1 bytes: one more for the separator at `limit`.
  std::unique_ptr<char[]> buffer;
  const char* cursor;
  const char* limit;
  const char* itemStart;
  uint64_t bufferStart = 0;  // file offset of buffer[0]
  bool endOfFile = false;
  bool readFailed = false;
};
