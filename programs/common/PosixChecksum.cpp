/*
 * Computes the CRC bytewise from a table built at compile time; data may come in pieces, since the
 * register and length carry over.
 */
#include "PosixChecksum.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> makeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> table = makeTable();

uint32_t step(uint32_t crc, unsigned char byte) {
  return (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xffu];
}

}  // namespace

void PosixChecksum::add(const char* data, size_t length) {
  for (size_t i = 0; i < length; ++i) crc = step(crc, static_cast<unsigned char>(data[i]));
  bytes += length;
}

uint32_t PosixChecksum::value() const {
  uint32_t c = crc;
  // Works on a copy, so adding can continue. The length enters low byte first, without leading
  // zeros: 300 gives 0x2C, then 0x01.
  for (uint64_t n = bytes; n != 0; n >>= 8) c = step(c, static_cast<unsigned char>(n & 0xffu));
  return ~c;
}
