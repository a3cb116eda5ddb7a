#pragma once

#include <charconv>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// A dataset the program writes for itself and then reads as a dataset file: a table
// turned into the dataset format, or standard input copied so that every pass can read
// it again. The file is created unlinked in $TMPDIR (or /tmp), so it takes room only
// while the program runs and nothing is left behind; the reader opens it by the name
// getPath() gives, this process's name for the open file.
class SpooledDataset {
 public:
  // A file that cannot be created is a Failure with status 3.
  SpooledDataset();
  SpooledDataset(const SpooledDataset&) = delete;
  SpooledDataset& operator=(const SpooledDataset&) = delete;
  ~SpooledDataset();

  void put(std::string_view text);
  void put(char c) {
    if (used == capacity) flushBuffer();
    buffer[used++] = c;
  }
  template <typename Number>
  void putNumber(Number value) {
    if (capacity - used < longestNumber) flushBuffer();
    const auto result = std::to_chars(buffer.get() + used, buffer.get() + capacity, value);
    used = static_cast<size_t>(result.ptr - buffer.get());
  }
  // Everything the descriptor gives up to its end; a read that fails is a Failure with
  // status 2 naming `shownName`.
  void copyFrom(int descriptor, const std::string& shownName);
  // Writes what is buffered; the file is then ready to be read.
  void finish();

  const std::string& getPath() const { return path; }

 private:
  static constexpr size_t capacity = size_t{1} << 20;
  static constexpr size_t longestNumber = 32;

  void flushBuffer();
  void writeAll(const char* data, size_t length);

  int descriptor = -1;
  std::string path;
  std::unique_ptr<char[]> buffer;
  size_t used = 0;
};
