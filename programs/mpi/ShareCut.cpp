/*
 * Splits the object numbers evenly from the header's count alone, then walks the text once to find
 * the byte where each later share starts. The walk carries one Share as running state, holding the
 * last sample id passed, and copies it into a share on reaching its first object. It ends at the
 * last share's start or at the first item that makes no sense.
 */
#include "ShareCut.h"

#include <string_view>

#include "Failure.h"
#include "ItemCursor.h"
#include "TextReader.h"

namespace {

using ItemValue = TextReader::ItemValue;

// Steps over one object from its first item on; false where the text stops making sense.
bool skipObject(ItemCursor& items, uint32_t dimension, UData::Share& state) {
  std::string_view item;
  uint32_t count = 0;
  // The caller has already taken the object's first item; here come the sample count and one more
  // item, which is skipped unread.
  if (!items.next(item) || TextReader::parseUnsigned(item, count) != ItemValue::number ||
      !items.next(item)) {
    return false;
  }
  for (uint32_t s = 0; s < count; ++s) {
    uint32_t id = 0;
    if (!items.next(item) || TextReader::parseUnsigned(item, id) != ItemValue::number) {
      return false;
    }
    state.sampleBefore = true;
    state.lastSampleIdBefore = id;
    // Runs dimension + 1 times: with dimension 2, three items follow each sample id.
    for (uint32_t l = 0; l <= dimension; ++l) {
      if (!items.next(item)) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<UData::Share> cutShares(const std::string& fileName, uint32_t parts) {
  TextReader reader(fileName, Failure::cannotOpen);
  reader.setRecord("header");
  const uint32_t objects = reader.readUnsigned("object count");
  const uint32_t dimension = reader.readUnsigned("dimension");
  std::vector<UData::Share> shares(parts);
  for (uint32_t r = 0; r < parts; ++r) {
    // Multiplied in 64 bits, as objects * r can pass 32. Ten objects in 3 parts start at 0, 3 and
    // 6, giving 3, 3 and 4 objects.
    shares[r].firstObject = static_cast<uint32_t>(uint64_t{objects} * r / parts);
  }
  for (uint32_t r = 0; r < parts; ++r) {
    const uint32_t end = r + 1 < parts ? shares[r + 1].firstObject : objects;
    shares[r].objectCount = end - shares[r].firstObject;
  }
  shares[0].startOffset = reader.offset();
  ItemCursor items(reader, TextReader::defaultBufferSize);
  items.seek(reader.offset());
  UData::Share walked;
  uint32_t next = 1;
  std::string_view item;
  for (uint32_t object = 0; next < parts; ++object) {
    bool sound = items.next(item);
    // Tested before the object is skipped, so the state copied covers only the objects before it.
    if (sound && object == shares[next].firstObject) {
      UData::Share& share = shares[next];
      share.startOffset = items.itemOffset();
      share.sampleBefore = walked.sampleBefore;
      share.lastSampleIdBefore = walked.lastSampleIdBefore;
      shares[next - 1].endOffset = share.startOffset;
      if (++next == parts) break;
    }
    // With those ten objects and a fault in object 4, share 1 takes objects 3 to 9 and share 2 is
    // left empty at 10.
    if (!sound || !skipObject(items, dimension, walked)) {
      // The share being walked takes the rest of the file.
      shares[next - 1].objectCount = objects - shares[next - 1].firstObject;
      for (uint32_t r = next; r < parts; ++r) {
        shares[r].firstObject = objects;
        shares[r].objectCount = 0;
        shares[r].startOffset = reader.getFileSize();
      }
      break;
    }
  }
  return shares;
}
