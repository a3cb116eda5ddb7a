#include "SharedRun.h"

#include <algorithm>

#include "UObject.h"

namespace sharedrun {

void Packed::putTuple(const UTuple& tuple) {
  put(tuple.getId());
  put(tuple.getProbability());
  bytes.append(reinterpret_cast<const char*>(tuple.coordinateData()),
               size_t{tuple.getDimension()} * sizeof(float));
}

void Packed::putFailure(const Failure& failure) {
  put(int32_t{failure.getStatus()});
  putText(failure.getProblem());
  putText(failure.getLocation());
}

// A message of another share that ends early is this program's fault, not the data's.
void Unpacked::requireLeft(size_t size) const {
  if (bytes.size() - at < size) {
    throw Failure(Failure::absentStorage, "a message between the shares ends early",
                  std::to_string(bytes.size()) + " bytes");
  }
}

std::string Unpacked::getText() {
  const uint64_t size = get<uint64_t>();
  requireLeft(size);
  std::string text = bytes.substr(at, size);
  at += size;
  return text;
}

UTuple Unpacked::getTuple(uint32_t dimension) {
  UTuple tuple(dimension, get<uint32_t>());
  tuple.setProbability(get<double>());
  const size_t size = size_t{dimension} * sizeof(float);
  requireLeft(size);
  std::memcpy(tuple.coordinateData(), bytes.data() + at, size);
  at += size;
  return tuple;
}

Failure Unpacked::getFailure() {
  const int32_t status = get<int32_t>();
  std::string what = getText();
  std::string where = getText();
  return Failure(status, std::move(what), std::move(where));
}

namespace {

bool equalsOneOf(const UTuple& tuple, const std::vector<UTuple>& tuples) {
  for (const UTuple& other : tuples) {
    if (tuple == other) return true;
  }
  return false;
}

}  // namespace

// A share's first samples: their number, each sample, then whether an object without
// samples or a fault of the text ended them, and if so its Failure. A limit of k distinct samples
// is enough for the first-sample seeding: of the share's first k distinct samples, those equal to a
// seed of the shares before are at most as many as those seeds, and the others are taken in order
// until there are k.
std::string firstSamplesOfShare(UData& reader, uint32_t limit) {
  std::vector<UTuple> kept;
  std::optional<Failure> empty;
  UObject object(0, 0, 0, 1.0);
  reader.rewind();
  while (reader.hasNext() && (limit == 0 || kept.size() < limit)) {
    try {
      object = reader.readNext(object);
    } catch (const Failure& failure) {
      // The text of a share that failed to load: seeding meets its fault where a reader of
      // the whole dataset would, unless it has its seeds before.
      empty.emplace(failure);
      break;
    }
    if (object.getSampleCount() == 0) {
      empty.emplace(Failure::indexOutOfRange, "object without samples cannot give a seed",
                    reader.describeLastObject());
      break;
    }
    const UTuple& first = object.sample(0);
    if (limit != 0 && equalsOneOf(first, kept)) continue;
    kept.push_back(first);
  }
  Packed packed;
  packed.put(uint64_t{kept.size()});
  for (const UTuple& tuple : kept) packed.putTuple(tuple);
  packed.put(uint8_t{empty ? uint8_t{1} : uint8_t{0}});
  if (empty) packed.putFailure(*empty);
  return std::move(packed.bytes);
}

std::vector<UTuple> seedsFromShares(const std::vector<std::string>& pieces, uint32_t dimension,
                                    uint32_t objectCount, uint32_t k, bool plusPlus,
                                    uint64_t seed) {
  std::vector<UTuple> chosen;
  std::optional<Failure> empty;
  for (const std::string& piece : pieces) {
    Unpacked unpacked(piece);
    const uint64_t count = unpacked.get<uint64_t>();
    for (uint64_t i = 0; i < count; ++i) {
      UTuple first = unpacked.getTuple(dimension);
      if (plusPlus) {
        chosen.push_back(std::move(first));
      } else if (chosen.size() < k && !equalsOneOf(first, chosen)) {
        chosen.push_back(std::move(first));
      }
    }
    if (unpacked.get<uint8_t>() != 0) empty.emplace(unpacked.getFailure());
    if (empty || (!plusPlus && chosen.size() == k)) break;
  }
  if (plusPlus) {
    return kMeansPlusPlusSeeds(objectCount, chosen, empty ? &*empty : nullptr, k, seed);
  }
  // The reader of the whole dataset would have read on into the object without samples.
  if (empty && chosen.size() < k) throw *empty;
  return chosen;
}

std::string packTuples(const std::vector<UTuple>& tuples) {
  Packed packed;
  packed.put(uint64_t{tuples.size()});
  for (const UTuple& tuple : tuples) packed.putTuple(tuple);
  return std::move(packed.bytes);
}

std::vector<UTuple> unpackTuples(const std::string& bytes, uint32_t dimension) {
  Unpacked unpacked(bytes);
  const uint64_t count = unpacked.get<uint64_t>();
  std::vector<UTuple> tuples;
  // Each tuple takes more than a byte of the message.
  tuples.reserve(std::min<uint64_t>(count, bytes.size()));
  for (uint64_t i = 0; i < count; ++i) tuples.push_back(unpacked.getTuple(dimension));
  return tuples;
}

}  // namespace sharedrun
