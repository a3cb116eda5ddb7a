// Fuzzes the buffered item reader under every reader of the suite. The same file is read
// through a tiny buffer, so that items straddle every buffer end, and through the default
// one; both must read the same values and fail with the same message, except that the
// tiny buffer may refuse an item longer than itself. Every number read must be what
// formatted stream extraction of the same item gives, bit for bit. Last, a jump back to
// an earlier item must read the same items again.
//
// Input: byte 0 gives the tiny buffer's size (1 to 64), byte 1 the kinds of the items read
// (two bits per item, in turn: unsigned, float, double, word); the rest is the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Failure.h"
#include "FuzzDirectory.h"
#include "TextReader.h"

namespace {

constexpr size_t largestInput = 4096;
const char* const fileName = "items.txt";

FuzzDirectory& workingDirectory() {
  static FuzzDirectory directory;
  return directory;
}

[[noreturn]] void reportFinding(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

template <typename T>
std::string bitsOf(T value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
void compareWithExtraction(const std::string& item, T value) {
  std::istringstream in(item);
  T extracted{};
  in >> extracted;
  const bool whole = !in.fail() && in.peek() == std::char_traits<char>::eof();
  if (whole && bitsOf(extracted) == bitsOf(value)) return;
  std::ostringstream report;
  report.precision(17);
  report << "item '" << item << "': the reader gives " << +value << ", extraction ";
  if (whole) {
    report << "gives " << +extracted;
  } else {
    report << "does not take the whole item";
  }
  reportFinding(report.str());
}

struct Reading {
  std::vector<std::string> items;  // each as its kind's letter and its bits
  std::vector<uint64_t> offsets;   // where each item starts
  std::string failure;             // empty when the file was read to its end
};

class ItemReading {
 public:
  ItemReading(const std::string& file, uint8_t pattern) : file(file), pattern(pattern) {}

  // Reads items until the end or a failure, the first of them as item `first`.
  Reading readFrom(TextReader& reader, size_t first, bool compareValues) const {
    Reading reading;
    try {
      for (size_t i = first; !reader.atEnd(); ++i) {
        const uint64_t start = reader.offset();
        reading.offsets.push_back(start);
        reader.setRecord("item", i);
        reading.items.push_back(
            readItem(reader, (pattern >> (2 * (i % 4))) & 3, start, compareValues));
      }
    } catch (const Failure& failure) {
      reading.failure = failure.what();
    }
    return reading;
  }

 private:
  std::string textFrom(uint64_t start, const TextReader& reader) const {
    return file.substr(start, reader.offset() - start);
  }

  std::string readItem(TextReader& reader, unsigned kind, uint64_t start,
                       bool compareValues) const {
    switch (kind) {
      case 0: {
        const uint32_t value = reader.readUnsigned("unsigned");
        if (compareValues) compareWithExtraction(textFrom(start, reader), value);
        return "u" + bitsOf(value);
      }
      case 1: {
        const float value = reader.readFloat("float");
        if (compareValues) compareWithExtraction(textFrom(start, reader), value);
        return "f" + bitsOf(value);
      }
      case 2: {
        const double value = reader.readDouble("double");
        if (compareValues) compareWithExtraction(textFrom(start, reader), value);
        return "d" + bitsOf(value);
      }
      default:
        return "w" + std::string(reader.readWord("word"));
    }
  }

  const std::string& file;
  uint8_t pattern;
};

void requireSame(const Reading& a, const Reading& b, size_t skipOfA, const char* what) {
  const bool sameItems =
      a.items.size() - skipOfA == b.items.size() &&
      std::equal(b.items.begin(), b.items.end(), a.items.begin() + static_cast<long>(skipOfA));
  if (!sameItems || a.failure != b.failure) {
    reportFinding(std::string(what) + ": the readings differ\n  " + a.failure + "\n  " + b.failure);
  }
}

// A reading ended by an item longer than the buffer agrees with the other up to there.
bool refusedLongItem(const Reading& tiny, const Reading& whole) {
  return tiny.failure.find("item longer than") != std::string::npos &&
         tiny.items.size() <= whole.items.size() &&
         std::equal(tiny.items.begin(), tiny.items.end(), whole.items.begin());
}

// Jumps back to the middle item and reads on from there.
void rereadFromMiddle(TextReader& reader, const Reading& first, const ItemReading& reading,
                      const char* what) {
  if (first.offsets.size() < 2) return;
  const size_t middle = first.offsets.size() / 2;
  reader.seek(first.offsets[middle]);
  requireSame(first, reading.readFrom(reader, middle, false), middle, what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  workingDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size - 2 > largestInput) return -1;
  const size_t tinyBuffer = 1 + data[0] % 64;
  const std::string file(reinterpret_cast<const char*>(data) + 2, size - 2);
  workingDirectory().write(fileName, file);
  const ItemReading reading(file, data[1]);

  TextReader wholeReader(fileName, Failure::badInput);
  const Reading whole = reading.readFrom(wholeReader, 0, true);
  TextReader tinyReader(fileName, Failure::badInput, tinyBuffer);
  const Reading tiny = reading.readFrom(tinyReader, 0, false);
  const bool longItem = refusedLongItem(tiny, whole);
  if (!longItem) requireSame(whole, tiny, 0, "tiny buffer against the default one");

  rereadFromMiddle(wholeReader, whole, reading, "default buffer, read again");
  if (!longItem) rereadFromMiddle(tinyReader, tiny, reading, "tiny buffer, read again");
  return 0;
}
