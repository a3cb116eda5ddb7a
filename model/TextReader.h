#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Reads whitespace-separated items from a text file through one large buffer, without
// stream extraction. Numbers get exactly the values that standard formatted extraction
// gives for well-formed input; anything else (early end, text where a number belongs, a
// number out of range for its type, a value that is not finite) is a Failure with status
// 2 naming the file, the record being read and the line.
class TextReader {
 public:
  static constexpr size_t defaultBufferSize = size_t{1} << 20;

  // A file that cannot be opened, or is not a regular file, is a Failure with
  // `openFailureStatus`.
  TextReader(std::string fileName, int openFailureStatus, size_t bufferSize = defaultBufferSize);
  // A reader of no file, for data that is already in memory under `name`: it holds no
  // items, never changes, and places name only the record, not a line.
  struct NoFile {};
  TextReader(std::string name, NoFile);
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  uint32_t readUnsigned(const char* what);
  float readFloat(const char* what);
  double readDouble(const char* what);

  // What an item gives as a number of a type, by the rules the reads above apply; they
  // fail on anything but `number`, so that a reader of its own (ParallelRecordLoad) gets
  // the same values and rejects the same items.
  enum class ItemValue { number, notANumber, outOfRange };
  static ItemValue parseUnsigned(std::string_view item, uint32_t& value);
  static ItemValue parseFloat(std::string_view item, float& value);
  static ItemValue parseDouble(std::string_view item, double& value);
  // The bytes that separate items.
  static constexpr bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  // The view stays valid until the next read.
  std::string_view readWord(const char* what);
  // A word that names a file. A NUL byte, which no file name can hold and which would cut
  // the name short where it is opened, is a Failure with status 2.
  std::string_view readName(const char* what);
  // True when only whitespace is left.
  bool atEnd();

  // File offset of the next unread byte, and a jump back (or forward) to one.
  uint64_t offset() const { return bufferStart + static_cast<uint64_t>(cursor - buffer.get()); }
  void seek(uint64_t offset);

  // Reads up to `length` bytes at `offset` of the file, as pread does; -1 on an error. Any
  // number of threads may read at once; the reader's own position does not move.
  ssize_t readAt(uint64_t offset, char* into, size_t length) const;

  const std::string& getFileName() const { return name; }
  // Size of the file when it was opened.
  uint64_t getFileSize() const { return size; }
  // False once the file's size or modification time differs from when it was opened, once
  // a read found it shorter or longer than that size, or once its name leads to another
  // file or to none.
  bool unchanged() const;

  static constexpr uint64_t noIndex = ~uint64_t{0};
  // Names the record that later failures are reported in: ("object", 3), ("header").
  void setRecord(const char* kind, uint64_t index = noIndex) {
    recordKind = kind;
    recordIndex = index;
  }
  // "file: object 3, line 7" for the given file offset.
  std::string locate(uint64_t offset) const;
  // A Failure with status 2 at the start of the item read last.
  [[noreturn]] void failAtLastItem(const std::string& what) const;

 private:
  bool nextItem(std::string_view& item);
  // The next item as a float or double by `parse`, or the Failure that names what it is.
  template <typename T>
  T readReal(const char* what, ItemValue (*parse)(std::string_view, T&));
  bool refill(const char* keepFrom);
  [[noreturn]] void failNotRegular(int status) const;
  [[noreturn]] void failEarlyEnd(const char* what) const;
  [[noreturn]] void failText(const char* expected, const char* what, std::string_view item) const;
  [[noreturn]] void failRange(const char* what, std::string_view item) const;
  [[noreturn]] void failNotFinite(const char* what, std::string_view item) const;
  uint64_t lineOf(uint64_t offset) const;

  std::string name;
  int descriptor = -1;
  uint64_t size = 0;
  timespec modified{};
  dev_t device = 0;
  ino_t inode = 0;
  size_t capacity;
  std::unique_ptr<char[]> buffer;
  const char* cursor;
  const char* limit;
  uint64_t bufferStart = 0;  // file offset of buffer[0]
  bool endOfFile = false;    // nothing lies past `limit`
  bool sizeChangeSeen = false;
  uint64_t itemOffset = 0;  // file offset of the item read last
  const char* recordKind = nullptr;
  uint64_t recordIndex = 0;
};
