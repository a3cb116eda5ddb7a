/*
 * Works byte by byte, so a multi-byte UTF-8 character becomes several escapes.
 */
#include "PrintableName.h"

std::string printableName(std::string_view name) {
  constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(name.size());
  for (const char c : name) {
    // Where char is signed, a byte such as 0xe9 would be negative and index outside the digits.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      text += c;
    } else {
      text += "\\x";
      text += digits[byte >> 4];
      text += digits[byte & 0xf];
    }
  }
  return text;
}
