/*
 * Gives a process's reader its objects in one of two ways, each handing restrictTo a Share. For a
 * single dataset file, the first process cuts all the shares and broadcasts them packed in one
 * string, from which a process unpacks its own by rank. For shards, a process loads its file and
 * sends a few facts to the first, which checks them together and broadcasts a table of object
 * numbers. The processes must make the same link calls in the same order, and an agree() comes
 * before each exchange so that a failure ends the job there instead of leaving others waiting.
 */
#include "ProcessShares.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>

#include "Failure.h"
#include "ShareCut.h"

namespace {

// The count goes first and the shares follow in rank order, the layout shareOf reads back.
std::string packShares(const std::vector<UData::Share>& shares) {
  sharedrun::Packed packed;
  packed.put(uint64_t{shares.size()});
  for (const UData::Share& share : shares) packed.put(share);
  return std::move(packed.bytes);
}

// Entries are unpacked from the front, so rank 2 reads shares 0, 1 and 2 and keeps the last. The
// packed count bounds the loop.
UData::Share shareOf(const std::string& bytes, uint32_t rank) {
  sharedrun::Unpacked unpacked(bytes);
  const uint64_t count = unpacked.get<uint64_t>();
  UData::Share share;
  for (uint64_t r = 0; r <= rank && r < count; ++r) share = unpacked.get<UData::Share>();
  return share;
}

// A shard of the dataset: its object count, dimension and first and last sample ids.
struct ShardFacts {
  uint32_t objects = 0;
  uint32_t dimension = 0;
  // While this is false the two ids below hold no real id and must not be compared.
  bool hasSamples = false;
  uint32_t firstSampleId = 0;
  uint32_t lastSampleId = 0;
};

// A shard held in memory is looked at in place; one in its spill file is read once more.
ShardFacts factsOf(UData& reader) {
  ShardFacts facts{reader.getObjectCount(), reader.getDimension()};
  const auto note = [&](const ObjectRecord& object) {
    // An object without samples has no first or last id, so it leaves the facts as they are.
    if (object.sampleCount == 0) return;
    if (!facts.hasSamples) facts.firstSampleId = object.sampleId(0);
    facts.hasSamples = true;
    facts.lastSampleId = object.sampleId(object.sampleCount - 1);
  };
  if (const RecordStore* records = reader.records()) {
    for (uint32_t i = 0; i < records->getObjectCount(); ++i) note(records->object(i));
    return facts;
  }
  reader.rewind();
  while (reader.hasNext()) note(reader.readNextRecord());
  return facts;
}

void failShards(const std::string& what, const std::string& where) {
  throw Failure(Failure::badInput, what, where);
}

// The shards must be the P datasets of one: none missing or left over, one dimension, and
// sample ids that go on increasing from shard to shard (each shard's reader checks its
// own). Each process then numbers its objects from the shards before it.
void checkShardsFitTogether(const std::vector<std::string>& pieces, const std::string& prefix,
                            std::vector<uint32_t>& firstObjects) {
  // Shards are numbered from 0: 4 processes read PREFIX.0 to PREFIX.3, so an existing PREFIX.4 is
  // one left over.
  if (std::filesystem::exists(shardName(prefix, static_cast<uint32_t>(pieces.size())))) {
    failShards("more shards than the " + std::to_string(pieces.size()) + " processes",
               shardName(prefix, static_cast<uint32_t>(pieces.size())));
  }
  // Summed in 64 bits so that a total over UINT32_MAX is seen rather than wrapped; the check after
  // each addition keeps the casts to 32 bits exact.
  uint64_t objects = 0;
  std::optional<ShardFacts> before;
  uint32_t dimension = 0;
  for (uint32_t r = 0; r < pieces.size(); ++r) {
    sharedrun::Unpacked unpacked(pieces[r]);
    const ShardFacts shard = unpacked.get<ShardFacts>();
    if (r == 0) dimension = shard.dimension;
    if (shard.dimension != dimension) {
      failShards("the shard's dimension " + std::to_string(shard.dimension) +
                     " is not the first shard's " + std::to_string(dimension),
                 shardName(prefix, r));
    }
    // Equal ids fail too: a shard ending at id 40 must be followed by one starting at 41 or more.
    if (shard.hasSamples && before && before->hasSamples &&
        shard.firstSampleId <= before->lastSampleId) {
      failShards("the shard's first sample id " + std::to_string(shard.firstSampleId) +
                     " does not increase over the last of the shard before, " +
                     std::to_string(before->lastSampleId) +
                     ": the shards are not of one dataset, or not in its order",
                 shardName(prefix, r));
    }
    firstObjects.push_back(static_cast<uint32_t>(objects));
    objects += shard.objects;
    if (objects > UINT32_MAX) failShards("the shards hold more objects than a dataset can", prefix);
    // A shard without samples does not replace one that has them, so the next ids are still
    // compared with the last real one, across any empty shards between.
    if (shard.hasSamples || !before) before = shard;
  }
  // One entry more than there are shards, the total: shards of 3, 0 and 5 objects give 0, 3, 3, 8.
  firstObjects.push_back(static_cast<uint32_t>(objects));
}

}  // namespace

void readShare(UData& reader, MpiLink& link, uint32_t threads, ThreadTeam& team,
               SharedRun<MpiLink>& shared) {
  // A job of one process is exempt, so it gets past this check even with a dataset of no objects.
  if (link.getSize() > 1 && link.getSize() > reader.getDatasetObjectCount()) {
    throw Failure(Failure::badInput,
                  std::to_string(link.getSize()) + " processes for " +
                      std::to_string(reader.getDatasetObjectCount()) +
                      " objects: every process needs an object of its own",
                  reader.getFileName());
  }
  std::string shares;
  if (link.isFirst()) shares = packShares(cutShares(reader.getFileName(), link.getSize()));
  // If cutting the shares threw on the first process, the others learn of it here and do not enter
  // the broadcast.
  link.agree();
  link.broadcastFromFirst(shares);
  // Must come before loadRecords, so that only this share is parsed.
  reader.restrictTo(shareOf(shares, link.getRank()));
  try {
    reader.loadRecords(threads, &team);
  } catch (const Failure& failure) {
    // Not rethrown, so this process stays in step with the others' link calls.
    shared.deferLoadFailure(failure);
  }
}

std::string shardName(const std::string& prefix, uint32_t index) {
  return prefix + "." + std::to_string(index);
}

void readOwnShard(UData& reader, MpiLink& link, const std::string& prefix, uint32_t threads,
                  ThreadTeam& team) {
  reader.loadRecords(threads, &team);
  const ShardFacts facts = factsOf(reader);
  sharedrun::Packed packed;
  packed.put(facts);
  link.agree();
  const std::vector<std::string> pieces = link.gatherToFirst(packed.bytes);
  std::string numbering;
  if (link.isFirst()) {
    std::vector<uint32_t> firstObjects;
    checkShardsFitTogether(pieces, prefix, firstObjects);
    numbering.assign(reinterpret_cast<const char*>(firstObjects.data()),
                     firstObjects.size() * sizeof(uint32_t));
  }
  // A misfit found by the first process reaches the others here, before they wait for the
  // numbering.
  link.agree();
  link.broadcastFromFirst(numbering);
  uint32_t firstObject = 0;
  uint32_t datasetObjects = 0;
  // Entry rank is this shard's first object and entry size the total. With 0, 3, 3, 8, rank 2 gets
  // 3 and 8. They are copied out because the string's bytes need not be aligned for uint32_t.
  std::memcpy(&firstObject, numbering.data() + link.getRank() * sizeof(uint32_t),
              sizeof firstObject);
  std::memcpy(&datasetObjects, numbering.data() + link.getSize() * sizeof(uint32_t),
              sizeof datasetObjects);
  UData::Share share;
  share.firstObject = firstObject;
  share.objectCount = reader.getObjectCount();
  share.startOffset = reader.getFirstObjectOffset();
  share.datasetObjectCount = datasetObjects;
  reader.restrictTo(share);
}

void requireShard(const std::string& name, const MpiLink& link) {
  if (std::filesystem::exists(name)) return;
  failShards("shard " + std::to_string(link.getRank()) + " of the " +
                 std::to_string(link.getSize()) + " is missing",
             name);
}
