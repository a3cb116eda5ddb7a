/*
 * Checks parseDecimal against std::from_chars, which serves as the reference for the end position,
 * the error code and the value. A list of chosen texts is extended with random decimals, and each
 * text then goes through the same comparison as a float and as a double.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DecimalText.h"

namespace {

template <typename Real>
void expectAsFromChars(const std::string& text) {
  // Both start from the same number because from_chars leaves its target unmodified on an error;
  // parseDecimal must then do so too, or the bytes differ.
  Real fast = 12345;
  Real reference = 12345;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const std::from_chars_result got = parseDecimal(first, last, fast);
  const std::from_chars_result want = std::from_chars(first, last, reference);
  ASSERT_EQ(got.ptr - first, want.ptr - first) << text;
  ASSERT_EQ(got.ec, want.ec) << text;
  // Comparing bytes tells -0 from 0, which == would not, and lets equal NaNs match, which == would
  // refuse.
  ASSERT_EQ(std::memcmp(&fast, &reference, sizeof fast), 0)
      << text << ": " << fast << " against " << reference;
}

// Every text, plain decimals of every length near the shortcut's bounds and the forms it
// leaves to from_chars, gives from_chars's end, error and value bit for bit, as a float and
// as a double; the random digits reach the values that lie nearest a rounding tie.
TEST(DecimalText, ReadsAsFromCharsBitForBit) {
  // Among these, 16777217 is 2^24 + 1, halfway between two floats, and rounds to the even
  // 16777216. "+1" and "  1" are errors for from_chars, while "1.2.3" and "12x" are read up to the
  // first character that does not fit.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "0.0",
                                    "-0.000",
                                    "5.",
                                    ".5",
                                    "-.5",
                                    ".",
                                    "-",
                                    "",
                                    "+1",
                                    "1e5",
                                    "1.5e-3",
                                    "1.2.3",
                                    "12x",
                                    "inf",
                                    "nan",
                                    "-inf",
                                    "0.1",
                                    "0.3",
                                    "16777217",
                                    "9999999",
                                    "99999999",
                                    "0.136988",
                                    "-1.5268",
                                    "3.35337",
                                    "6.41835",
                                    "000001.50",
                                    "1234567.",
                                    "0.0000001",
                                    "1.0000001",
                                    "123456789012345",
                                    "1234567890123456",
                                    "0.999999999999999",
                                    "  1",
                                    "1 "};
  // The fixed seed gives the same texts on every run, so a failure can be repeated. An added or
  // moved draw changes the texts after it.
  std::mt19937_64 draw(7);
  for (int t = 0; t < 200000; ++t) {
    std::string text = draw() % 4 == 0 ? "-" : "";
    const int whole = static_cast<int>(draw() % 10);
    const int fraction = static_cast<int>(draw() % 12);
    for (int d = 0; d < whole; ++d) text += static_cast<char>('0' + draw() % 10);
    // Fraction digits need the point; without them one text in eight still gets it, as in "12.".
    // With no digits at all, texts such as "", "-" and "-." arise.
    if (fraction > 0 || draw() % 8 == 0) text += '.';
    for (int d = 0; d < fraction; ++d) text += static_cast<char>('0' + draw() % 10);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    // The float is parsed on its own, since rounding to a double and then to a float can differ
    // from rounding once.
    expectAsFromChars<float>(text);
    expectAsFromChars<double>(text);
  }
}

}  // namespace
