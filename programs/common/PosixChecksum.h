#pragma once

#include <cstddef>
#include <cstdint>

// The checksum of the POSIX cksum utility (CRC-32, polynomial 0x04C11DB7, the length
// appended), so that `cksum FILE` checks a file against a recorded value.
class PosixChecksum {
 public:
  void add(const char* data, size_t length);
  uint64_t getByteCount() const { return bytes; }
  // The value cksum prints for the bytes added so far.
  uint32_t value() const;

 private:
  uint32_t crc = 0;
  uint64_t bytes = 0;
};
