#pragma once

#include <charconv>
#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "PosixChecksum.h"

// An output file of the suite (a result file, the run list, a generated dataset, a table),
// written whole or not at all. The text goes to a temporary file beside the target, which
// takes the target's place only when close() has written and synced all of it; until then
// the target keeps its earlier content, and a failure, or a SIGINT, SIGTERM, SIGHUP or
// SIGPIPE that the program does not ignore, removes the temporary file, on whatever thread
// the signal is handled and at whatever moment it comes. Readers therefore see the old file
// or the new one, never a mix, and of two runs writing one target at once the last to finish
// leaves its complete file.
//
// The writer holds a lock on its temporary file until the rename. A kill that no handler
// sees (SIGKILL, a crash) leaves the temporary file behind; the next OutputFile for the same
// target removes every such file that no live process holds.
//
// A target that is a symbolic link is followed, so the link stays and its file is
// replaced. A target that exists but is not a regular file (a directory, a FIFO, a device)
// is refused rather than replaced or waited on; so is one that may not be written (a file
// made read-only, a loop of links), which writing in place would have refused as well.
//
// An output the user names may also be written directly, as it comes (Streams::allowed):
// "-", standard output (and /dev/stdout, /dev/stderr: the streams, whatever they lead to),
// and a character device (/dev/null, a terminal), which cannot be replaced. A file named -
// is then reached as "./-". Other outputs keep refusing devices: a link to one where a
// program puts a file of its own is no place to write.
//
// Creating the object creates the temporary file, so an output that cannot be written
// fails before any work is spent on it. Every failure to create, write or put the file in
// place is a Failure with status 3 naming the target: "cannot create the result file: ...".
//
// Text is written through one large buffer, either with put/putNumber (numbers in their
// shortest form that reads back to the same value) or through stream().
class OutputFile : private std::streambuf {
 public:
  // `role` names the file in messages ("the result file"); empty: just "cannot create".
  enum class Streams { refused, allowed };
  explicit OutputFile(std::string fileName, std::string role = "",
                      Streams streams = Streams::refused);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // A file not put in place by close() is given up: its temporary file is removed.
  ~OutputFile() override;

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
  // The same file as a stream, for writers that format through one.
  std::ostream& stream() { return out; }

  // Writes what is buffered, syncs the file and puts it in the target's place.
  void close();
  // The two halves of close(), for outputs that land together (OutputGroup): finish()
  // writes what is buffered and syncs the file (again, it does nothing); nothing may be
  // written after it. putInPlace() finishes the file if need be and renames it over the
  // target.
  void finish();
  void putInPlace();

  // Installs the handler that removes the temporary files of unfinished outputs on SIGINT,
  // SIGTERM, SIGHUP and SIGPIPE (each one the program was not started with ignored), so
  // that it is in place before the first output is made. Creating an OutputFile installs
  // it too; a second call does nothing.
  static void installSignalHandlers();

  static constexpr const char* standardOutputName = "-";

  // From now on the file's size and cksum checksum (PosixChecksum.h) are kept, for a
  // summary that records them; call it before anything is written.
  void keepChecksum() { checksummed = true; }
  const PosixChecksum& getChecksum() const { return checksum; }

  // The name as given, for messages.
  const std::string& getFileName() const { return name; }

 private:
  static constexpr size_t capacity = size_t{1} << 20;
  // Texts of this length or more are written without the buffer.
  static constexpr size_t directLength = size_t{64} << 10;
  // What is written is sent to the disk in windows of this size (startWriteback).
  static constexpr uint64_t writebackWindow = uint64_t{8} << 20;
  // Longer than any shortest-form float, double or 64-bit integer.
  static constexpr size_t longestNumber = 32;

  // Standard output or a character device; false for a file written through a temporary.
  bool openDirectly();
  void createTemporary();
  void flushBuffer();
  void writeOut(const char* data, size_t size);
  void startWriteback();
  void abandon();
  [[noreturn]] void fail(const char* action) const;
  [[noreturn]] void failNotRegular() const;

  // std::streambuf: the stream writes into the same buffer.
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;

  std::string name;
  std::string role;
  std::string target;     // the file finally written: the name with its links followed
  std::string temporary;  // beside the target, until close() renames it
  int descriptor = -1;
  int registration = -1;  // slot of the temporary file in the signal handler's list
  bool direct = false;    // written where it is, without a temporary file
  bool checksummed = false;
  PosixChecksum checksum;
  std::unique_ptr<char[]> buffer;
  size_t used = 0;
  uint64_t bytesWritten = 0;    // through the descriptor, so far
  uint64_t writebackStart = 0;  // what lies before is on its way to the disk
  bool finished = false;
  std::ostream out;
};
