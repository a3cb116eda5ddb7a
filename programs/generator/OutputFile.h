#pragma once

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A text file written through one large buffer, numbers formatted straight into it with
// to_chars in their shortest form that reads back to the same value. The file is created
// or truncated on construction; any failure to create, write or close it is a Failure
// with status 3 naming the file.
class OutputFile {
 public:
  explicit OutputFile(std::string fileName);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes without reporting: a file not closed by close() was already given up on.
  virtual ~OutputFile();

  void put(std::string_view text);
  void put(char c) {
    if (used == capacity) flush();
    buffer[used++] = c;
  }
  template <typename Number>
  void putNumber(Number value) {
    if (capacity - used < longestNumber) flush();
    const auto result = std::to_chars(buffer.get() + used, buffer.get() + capacity, value);
    used = static_cast<size_t>(result.ptr - buffer.get());
  }
  // Writes what is buffered and closes the file.
  void close();

  const std::string& fileName() const { return name; }

 private:
  static constexpr size_t capacity = size_t{1} << 20;
  // Longer than any shortest-form float, double or 64-bit integer.
  static constexpr size_t longestNumber = 32;

  void flush();
  [[noreturn]] void fail(const char* what) const;

  std::string name;
  int descriptor = -1;
  std::unique_ptr<char[]> buffer;
  size_t used = 0;
};
