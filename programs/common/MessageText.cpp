/*
 * Replaces bytes one for one, so the result keeps the input's length.
 */
#include "MessageText.h"

std::string printableText(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) c = '?';
  }
  return result;
}
