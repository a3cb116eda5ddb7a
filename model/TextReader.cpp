/*
 * Keeps a window of the file in one buffer, cuts it into items between separators and converts
 * each item to a number or a word. The read methods take an item from nextItem, which calls refill
 * when the window runs out; refill slides unread bytes to the front and reads more behind them.
 * The invariant shared by these methods is that buffer[0] lies at file offset bufferStart and
 * unread bytes run from cursor to limit. Failures are placed by file offset, which locate turns
 * into a record and a line, and unchanged compares the file with the state recorded when it was
 * opened.
 */
#include "TextReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "DecimalText.h"
#include "Failure.h"

namespace {

bool isSpace(char c) {
  return TextReader::isSeparator(c);
}

// Items are quoted in messages; keep them short and free of control characters.
std::string quoted(std::string_view item) {
  // A 40-byte item shows its first 32 bytes and then "...". Bytes outside printable ASCII become
  // '?' one by one, so a two-byte UTF-8 character gives two.
  constexpr size_t shown = 32;
  std::string text = "'";
  for (size_t i = 0; i < item.size() && i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(item[i]);
    text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  if (item.size() > shown) text += "...";
  return text + "'";
}

std::string systemError() {
  return std::strerror(errno);
}

// Formatted extraction accepts one leading '+' that from_chars does not; a second sign
// after it is not a number.
bool stripPlus(std::string_view& item) {
  if (item.empty() || item[0] != '+') return true;
  item.remove_prefix(1);
  return item.empty() || (item[0] != '+' && item[0] != '-');
}

template <typename T>
T parseOutOfRangeLikeExtraction(std::string_view item);

// from_chars reports underflow as out of range, where extraction gives the nearest
// representable value (zero or a subnormal); only overflow is really beyond the range.
template <>
float parseOutOfRangeLikeExtraction<float>(std::string_view item) {
  // The item is a view into the buffer with no terminator after it, so strtof needs a copy that
  // has one. For example, 1e-60 becomes 0 here, while 1e60 becomes infinity and is rejected by
  // parseReal's finiteness check.
  return std::strtof(std::string(item).c_str(), nullptr);
}
template <>
double parseOutOfRangeLikeExtraction<double>(std::string_view item) {
  return std::strtod(std::string(item).c_str(), nullptr);
}

}  // namespace

TextReader::TextReader(std::string fileName, int openFailureStatus, size_t bufferSize)
    : name(std::move(fileName)), capacity(bufferSize), buffer(new char[bufferSize]) {
  // An empty window makes the first read go through refill.
  cursor = limit = buffer.get();
  // A name may lead to a FIFO, whose open waits for a writer for ever, or to a device,
  // whose open alone can act on it: such files are refused before they are opened, and
  // the open itself never waits, for a name that changes in between.
  struct stat status;
  // When stat itself fails, the open below is left to fail and give the system's reason.
  if (::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    failNotRegular(openFailureStatus);
  descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) {
    throw Failure(openFailureStatus, "cannot open: " + systemError(), name);
  }
  // The check is repeated on the descriptor, since the name may have changed after the first one.
  // The descriptor must be closed by hand because a constructor that throws never gets its
  // destructor run.
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    failNotRegular(openFailureStatus);
  }
  size = static_cast<uint64_t>(status.st_size);
  modified = status.st_mtim;
  device = status.st_dev;
  inode = status.st_ino;
}

TextReader::TextReader(std::string name, NoFile)
    : name(std::move(name)), capacity(1), buffer(new char[1]) {
  cursor = limit = buffer.get();
  // This makes refill return before it reaches pread with the descriptor -1.
  endOfFile = true;
}

void TextReader::failNotRegular(int status) const {
  throw Failure(status, "cannot open: not a regular file", name);
}

TextReader::~TextReader() {
  if (descriptor >= 0) ::close(descriptor);
}

bool TextReader::unchanged() const {
  if (descriptor < 0) return true;
  // Once a read has met a different size the answer stays false, even if the file later has its
  // old size and time again.
  if (sizeChangeSeen) return false;
  struct stat status;
  if (::fstat(descriptor, &status) != 0) return false;
  if (static_cast<uint64_t>(status.st_size) != size || status.st_mtim.tv_sec != modified.tv_sec ||
      status.st_mtim.tv_nsec != modified.tv_nsec) {
    return false;
  }
  // A file moved over the name, or the name removed, leaves this reader on a file that is
  // no longer the one the name stands for.
  return ::stat(name.c_str(), &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

void TextReader::seek(uint64_t target) {
  // With bufferStart 1000 and 500 bytes filled, targets 1000 to 1500 stay in the window; 1500 puts
  // the cursor at the limit, and the next read refills from there.
  const uint64_t filled = static_cast<uint64_t>(limit - buffer.get());
  if (target >= bufferStart && target <= bufferStart + filled) {
    // Still in the buffer (always so for files smaller than it): nothing to read again.
    cursor = buffer.get() + (target - bufferStart);
    return;
  }
  // Nothing is read yet: with an empty window at the target, the next refill starts reading
  // exactly there.
  bufferStart = target;
  cursor = limit = buffer.get();
  endOfFile = false;
}

ssize_t TextReader::readAt(uint64_t offset, char* into, size_t length) const {
  ssize_t got;
  do {
    got = ::pread(descriptor, into, length, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

// Moves the bytes from `keepFrom` on to the front and reads behind them. Returns false
// when nothing more could be read.
bool TextReader::refill(const char* keepFrom) {
  const size_t kept = static_cast<size_t>(limit - keepFrom);
  // Taken before the limit moves. With bufferStart 1000, 500 bytes filled and the last 20 kept,
  // reading goes on at 1500 and the new bufferStart is 1480.
  const uint64_t readFrom = bufferStart + static_cast<uint64_t>(limit - buffer.get());
  std::memmove(buffer.get(), keepFrom, kept);
  bufferStart = readFrom - kept;
  cursor = buffer.get() + (cursor - keepFrom);
  limit = buffer.get() + kept;
  if (endOfFile || kept == capacity) return false;
  const ssize_t got = readAt(readFrom, buffer.get() + kept, capacity - kept);
  if (got < 0) {
    throw Failure(Failure::badInput, "cannot read: " + systemError(), locate(readFrom));
  }
  // A file that ends before the size it had when it was opened, or goes on past it, has
  // changed, whatever its modification time says.
  if (readFrom + static_cast<uint64_t>(got) > size || (got == 0 && readFrom < size)) {
    sizeChangeSeen = true;
  }
  if (got == 0) {
    endOfFile = true;
    return false;
  }
  limit += got;
  return true;
}

bool TextReader::nextItem(std::string_view& item) {
  for (;;) {
    while (cursor < limit && isSpace(*cursor)) ++cursor;
    if (cursor < limit) break;
    // Passing the limit keeps nothing, as only separators have been passed so far.
    if (!refill(limit)) return false;
  }
  const char* start = cursor;
  for (;;) {
    while (cursor < limit && !isSpace(*cursor)) ++cursor;
    if (cursor < limit || endOfFile) break;
    const size_t length = static_cast<size_t>(cursor - start);
    // An item that fills the buffer leaves refill no room, so without this failure the loop would
    // never end. Its start is then the front of the buffer, hence the offset bufferStart.
    if (length == capacity) {
      itemOffset = bufferStart;
      failAtLastItem("item longer than " + std::to_string(capacity) + " bytes");
    }
    refill(start);
    // The refill moved the item's first part to the front, so the old pointer no longer marks it.
    // The result can be ignored: at the end of the file endOfFile ends the loop and the item stops
    // there.
    start = buffer.get();
  }
  itemOffset = bufferStart + static_cast<uint64_t>(start - buffer.get());
  item = std::string_view(start, static_cast<size_t>(cursor - start));
  return true;
}

// Skips the separators it passes, so that offset() afterwards gives the start of the next item;
// itemOffset is left alone.
bool TextReader::atEnd() {
  for (;;) {
    while (cursor < limit && isSpace(*cursor)) ++cursor;
    if (cursor < limit) return false;
    if (!refill(limit)) return true;
  }
}

uint32_t TextReader::readUnsigned(const char* what) {
  std::string_view item;
  if (!nextItem(item)) failEarlyEnd(what);
  uint32_t value = 0;
  switch (parseUnsigned(item, value)) {
    case ItemValue::number:
      break;
    case ItemValue::notANumber:
      // No break is needed after the failing cases, since these functions never return.
      failText("an unsigned integer", what, item);
    case ItemValue::outOfRange:
      failRange(what, item);
  }
  return value;
}

TextReader::ItemValue TextReader::parseUnsigned(std::string_view item, uint32_t& result) {
  std::string_view digits = item;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Malformed text is ruled out before the range is looked at: 99999999999999999999x is not a
  // number, although its digits overflow too. A second sign, as in +-5, also fails here because an
  // unsigned from_chars takes no minus.
  if (digits.empty() || (error != std::errc() && error != std::errc::result_out_of_range) ||
      end != digits.data() + digits.size()) {
    return ItemValue::notANumber;
  }
  // The 64-bit value lets 4294967296 be seen as too large instead of wrapping to 0. A minus is
  // accepted only before zero: -0 gives 0, -5 is out of range.
  if (error == std::errc::result_out_of_range || value > std::numeric_limits<uint32_t>::max() ||
      (negative && value != 0)) {
    return ItemValue::outOfRange;
  }
  result = static_cast<uint32_t>(value);
  return ItemValue::number;
}

namespace {
template <typename T>
bool parseReal(std::string_view item, T& value, bool& inRange) {
  if (!stripPlus(item) || item.empty()) return false;
  const auto [end, error] = parseDecimal(item.data(), item.data() + item.size(), value);
  // The whole item must be used up, so 1.5x is not a number.
  if (end != item.data() + item.size()) return false;
  if (error == std::errc::result_out_of_range) {
    value = parseOutOfRangeLikeExtraction<T>(item);
  } else if (error != std::errc()) {
    return false;
  }
  inRange = std::isfinite(value);
  return true;
}
}  // namespace

TextReader::ItemValue TextReader::parseFloat(std::string_view item, float& value) {
  bool inRange = false;
  if (!parseReal(item, value, inRange)) return ItemValue::notANumber;
  return inRange ? ItemValue::number : ItemValue::outOfRange;
}

TextReader::ItemValue TextReader::parseDouble(std::string_view item, double& value) {
  bool inRange = false;
  if (!parseReal(item, value, inRange)) return ItemValue::notANumber;
  return inRange ? ItemValue::number : ItemValue::outOfRange;
}

template <typename T>
T TextReader::readReal(const char* what, ItemValue (*parse)(std::string_view, T&)) {
  std::string_view item;
  if (!nextItem(item)) failEarlyEnd(what);
  T value = 0;
  switch (parse(item, value)) {
    case ItemValue::number:
      break;
    case ItemValue::notANumber:
      failText("a number", what, item);
    case ItemValue::outOfRange:
      failNotFinite(what, item);
  }
  return value;
}

float TextReader::readFloat(const char* what) {
  return readReal(what, &TextReader::parseFloat);
}

double TextReader::readDouble(const char* what) {
  return readReal(what, &TextReader::parseDouble);
}

std::string_view TextReader::readWord(const char* what) {
  std::string_view item;
  if (!nextItem(item)) failEarlyEnd(what);
  return item;
}

std::string_view TextReader::readName(const char* what) {
  const std::string_view name = readWord(what);
  if (name.find('\0') != std::string_view::npos) {
    failAtLastItem(std::string("a NUL byte in the ") + what + " " + quoted(name));
  }
  return name;
}

// Counts the newlines before the target from the start of the file, so its cost grows with the
// offset. It reads into its own block with pread, which leaves the buffer and the reader's
// position as they are.
uint64_t TextReader::lineOf(uint64_t target) const {
  uint64_t line = 1;
  char block[1 << 16];
  for (uint64_t at = 0; at < target;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof block, target - at));
    const ssize_t got = ::pread(descriptor, block, want, static_cast<off_t>(at));
    // A failed or short file ends the count early, and the message still gets the line reached so
    // far.
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) line += block[i] == '\n';
    at += static_cast<uint64_t>(got);
  }
  return line;
}

std::string TextReader::locate(uint64_t target) const {
  std::string where = name;
  where += ": ";
  if (recordKind != nullptr) {
    where += recordKind;
    if (recordIndex != noIndex) {
      where += ' ';
      where += std::to_string(recordIndex);
    }
    if (descriptor < 0) return where;
    where += ", ";
  }
  // Without a file or a record only the plain name is returned, without the ": " already added to
  // where.
  if (descriptor < 0) return name;
  where += "line ";
  where += std::to_string(lineOf(target));
  return where;
}

void TextReader::failAtLastItem(const std::string& what) const {
  throw Failure(Failure::badInput, what, locate(itemOffset));
}

void TextReader::failEarlyEnd(const char* what) const {
  // Uses the current position, because no new item was found and itemOffset still belongs to the
  // one before.
  throw Failure(Failure::badInput, std::string("file ends early: expected the ") + what,
                locate(offset()));
}

void TextReader::failText(const char* expected, const char* what, std::string_view item) const {
  failAtLastItem(std::string("text where a number belongs: expected ") + expected + " for the " +
                 what + ", found " + quoted(item));
}

void TextReader::failRange(const char* what, std::string_view item) const {
  failAtLastItem(std::string("number out of range for the ") + what + ": " + quoted(item));
}

void TextReader::failNotFinite(const char* what, std::string_view item) const {
  failAtLastItem(std::string("value not finite or beyond its type's range for the ") + what + ": " +
                 quoted(item));
}
