/*
 * Keeps a window of the file in one buffer and slides it forward as items are consumed. The inline
 * next() serves items that end inside the window; otherwise nextAcrossRefill starts again from the
 * unmoved cursor, and refill moves the unfinished item to the front and reads more behind it.
 */
#include "ItemCursor.h"

#include <cstring>

ItemCursor::ItemCursor(const TextReader& file, size_t bufferSize)
    : file(file), capacity(bufferSize), buffer(new char[bufferSize + 1]) {
  cursor = limit = itemStart = buffer.get();
  markLimit();
}

void ItemCursor::markLimit() {
  buffer[static_cast<size_t>(limit - base())] = ' ';
}

void ItemCursor::seek(uint64_t offset) {
  const uint64_t filled = static_cast<uint64_t>(limit - base());
  // An offset inside the window or at its end needs no read: with bufferStart 1000 and 200 bytes
  // filled, 1200 just puts cursor at limit.
  if (offset >= bufferStart && offset <= bufferStart + filled) {
    cursor = base() + (offset - bufferStart);
    return;
  }
  bufferStart = offset;
  cursor = limit = itemStart = buffer.get();
  markLimit();
  endOfFile = false;
}

// As TextReader::refill: the bytes from `keepFrom` on move to the front and the file is
// read behind them; false when nothing more could be read.
bool ItemCursor::refill(const char* keepFrom) {
  const size_t kept = static_cast<size_t>(limit - keepFrom);
  const uint64_t readFrom = bufferStart + static_cast<uint64_t>(limit - base());
  std::memmove(buffer.get(), keepFrom, kept);
  bufferStart = readFrom - kept;
  cursor = buffer.get() + (cursor - keepFrom);
  limit = buffer.get() + kept;
  markLimit();
  if (endOfFile || kept == capacity) return false;
  const ssize_t got = file.readAt(readFrom, buffer.get() + kept, capacity - kept);
  if (got < 0) readFailed = true;
  if (got <= 0) {
    endOfFile = true;
    return false;
  }
  limit += got;
  markLimit();
  return true;
}

bool ItemCursor::nextAcrossRefill(std::string_view& item) {
  for (;;) {
    if (readFailed) return false;
    while (cursor < limit && TextReader::isSeparator(*cursor)) ++cursor;
    if (cursor < limit) break;
    if (!refill(limit)) return false;
  }
  const char* start = cursor;
  for (;;) {
    while (cursor < limit && !TextReader::isSeparator(*cursor)) ++cursor;
    if (readFailed) return false;
    if (cursor < limit || endOfFile) break;
    // The item fills the whole buffer, so refill could make no room and this loop would never end.
    if (static_cast<size_t>(cursor - start) == capacity) {
      readFailed = true;
      return false;
    }
    refill(start);
    // The item now begins at the front, so the old start is stale.
    start = buffer.get();
  }
  itemStart = start;
  item = std::string_view(start, static_cast<size_t>(cursor - start));
  return true;
}
