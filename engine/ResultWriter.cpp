#include "ResultWriter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Failure.h"
#include "MemberCursor.h"
#include "SpinWait.h"
#include "ThreadBudget.h"
#include "ThreadTeam.h"

void ResultWriter::write(std::ostream& out) {
  writeHead(out);
  writeObjects(out);
}

void ResultWriter::writeHead(std::ostream& out) {
  writeHeader(out);
  for (uint32_t i = 0; i < run.getK(); ++i) writeClusterLine(out, i);
}

void ResultWriter::writeHeader(std::ostream& out) {
  line.number(uint64_t{reader.getDatasetObjectCount()})
      .text('\t')
      .number(uint64_t{reader.getDimension()});
  line.text('\t').number(uint64_t{run.getK()}).text('\t').number(run.getTotalCost()).writeTo(out);
}

void ResultWriter::writeClusterLine(std::ostream& out, uint32_t index) {
  const std::vector<UCluster>& clusters = run.getClusters();
  if (index >= clusters.size()) {
    throw Failure(Failure::indexOutOfRange, "cluster without a centroid: the run has not seeded it",
                  "cluster " + std::to_string(index));
  }
  const UCluster& cluster = clusters[index];
  line.text('C').number(uint64_t{index}).text('\t').number(cluster.getCost()).text('\t');
  for (uint32_t l = 0; l < reader.getDimension(); ++l) {
    line.number(static_cast<double>(cluster.getCentroid().coordinate(l))).text('\t');
  }
  line.writeTo(out);
}

namespace {

constexpr uint32_t chunkObjects = 512;

// One sample's fields as the object's line writes them, from either view of the object.
struct SampleFields {
  uint32_t id;
  const float* coordinates;
  uint32_t dimension;
  double probability;
};

// The object's line, then one line per sample with its cluster (K when no cluster holds it),
// each kept in `line`.
template <class SampleAt>
void formatObject(uint32_t id, uint32_t sampleCount, double probability, SampleAt sampleAt,
                  MemberCursor& members, uint32_t k, ResultLine& line) {
  line.number(uint64_t{id}).text('\t').number(uint64_t{sampleCount});
  line.text('\t').number(probability).keepLine();
  for (uint32_t s = 0; s < sampleCount; ++s) {
    const SampleFields sample = sampleAt(s);
    const uint32_t cluster = std::min(members.clusterOf(sample.id), k);
    line.text('\t').number(uint64_t{cluster}).text('\t').number(uint64_t{sample.id});
    line.text('\t');
    for (uint32_t l = 0; l < sample.dimension; ++l) {
      line.number(static_cast<double>(sample.coordinates[l])).text('\t');
    }
    line.number(sample.probability).keepLine();
  }
}

void formatRecord(const ObjectRecord& object, MemberCursor& members, uint32_t k, ResultLine& line) {
  formatObject(
      object.id, object.sampleCount, object.probability,
      [&](uint32_t s) {
        return SampleFields{object.sampleId(s), object.sample(s), object.dimension,
                            object.sampleProbability(s)};
      },
      members, k, line);
}

void formatObject(const UObject& object, MemberCursor& members, uint32_t k, ResultLine& line) {
  formatObject(
      object.getId(), object.getSampleCount(), object.getProbability(),
      [&](uint32_t s) {
        const UTuple& sample = object.sample(s);
        return SampleFields{sample.getId(), sample.coordinateData(), sample.getDimension(),
                            sample.getProbability()};
      },
      members, k, line);
}

}  // namespace

// The chunks are formatted by every thread into a ring of slots and written in file order
// by the caller, each as soon as it and every chunk before it are formatted; a chunk takes
// its slot once the chunk that held it before is written. The caller formats chunks too
// while the next one to write is not ready, so that it alone would do all of it. (Rounds of
// one chunk per thread, each waiting for its slowest chunk and for the writing of the round
// before, took half as long again on 15 threads at a million objects.)
template <class FormatChunk>
void ResultWriter::writeChunks(std::ostream& out, uint32_t chunks, FormatChunk formatChunk) {
  const uint32_t count = budgetThreads(threads);
  std::optional<ThreadTeam> ownTeam;
  ThreadTeam& workers = team != nullptr ? *team : ownTeam.emplace(count);
  const uint32_t slotCount = 3 * count;
  // A slot's line is written at every character: on cache lines of its own, or the threads
  // writing neighbouring slots take the line from each other for every one.
  struct alignas(64) Slot {
    ResultLine lines;
  };
  std::vector<Slot> slots(slotCount);
  // Per slot: 1 + the chunk formatted in it; `stopped` once a thread failed.
  constexpr uint32_t stopped = ~uint32_t{0};
  std::vector<std::atomic<uint32_t>> formatted(slotCount);  // zero: none yet
  std::atomic<uint32_t> written{0};
  std::atomic<uint32_t> next{0};
  std::atomic<bool> failed{false};
  const auto format = [&](uint32_t chunk) {
    formatChunk(chunk, slots[chunk % slotCount].lines);
    formatted[chunk % slotCount].store(chunk + 1, std::memory_order_release);
    formatted[chunk % slotCount].notify_all();
  };
  // Wakes every thread that waits, for it to give up.
  const auto stopAll = [&] {
    failed.store(true);
    for (std::atomic<uint32_t>& slot : formatted) {
      slot.store(stopped);
      slot.notify_all();
    }
    written.store(stopped);
    written.notify_all();
  };
  const auto writeInOrder = [&] {
    for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
      std::atomic<uint32_t>& ready = formatted[chunk % slotCount];
      const auto isReady = [&] { return ready.load(std::memory_order_acquire) == chunk + 1; };
      while (!isReady()) {
        if (failed.load()) return;
        // A chunk whose slot is free is formatted here rather than waited for.
        uint32_t free = next.load();
        if (free < chunks && free < chunk + slotCount &&
            next.compare_exchange_strong(free, free + 1)) {
          format(free);
          continue;
        }
        if (spinUntil(isReady, std::chrono::microseconds(50))) break;
        const uint32_t seen = ready.load(std::memory_order_acquire);
        if (seen != chunk + 1) ready.wait(seen, std::memory_order_acquire);
      }
      // As a pass would see it on reading the last object.
      if (chunk + 1 == chunks) reader.requireUnchangedFile();
      slots[chunk % slotCount].lines.writeKeptTo(out);
      written.store(chunk + 1, std::memory_order_release);
      written.notify_all();
    }
  };
  const auto formatWhileFree = [&] {
    for (uint32_t chunk; (chunk = next.fetch_add(1)) < chunks;) {
      // The slot is free once the chunk slotCount before this one is written.
      const auto slotFree = [&](uint32_t done) {
        return done == stopped || done + slotCount > chunk;
      };
      const auto slotFreeNow = [&] { return slotFree(written.load(std::memory_order_acquire)); };
      while (!slotFreeNow()) {
        if (spinUntil(slotFreeNow, std::chrono::microseconds(50))) break;
        const uint32_t seen = written.load(std::memory_order_acquire);
        if (!slotFree(seen)) written.wait(seen, std::memory_order_acquire);
      }
      if (failed.load()) return;
      format(chunk);
    }
  };
  workers.run(count, [&](uint32_t t) {
    try {
      if (t == 0) {
        writeInOrder();
      } else {
        formatWhileFree();
      }
    } catch (...) {
      stopAll();
      throw;
    }
  });
}

void ResultWriter::writeRecords(std::ostream& out, const RecordStore& records) {
  const uint32_t k = run.getK();
  const uint32_t objects = records.getObjectCount();
  writeChunks(out, (objects + chunkObjects - 1) / chunkObjects,
              [&](uint32_t chunk, ResultLine& lines) {
                const uint32_t from = chunk * chunkObjects;
                const uint32_t to = std::min(objects, from + chunkObjects);
                MemberCursor members(run.getClusters());
                const ObjectRecord start = records.object(from);
                if (start.sampleCount > 0) members.startAt(start.sampleId(0));
                for (uint32_t i = from; i < to; ++i)
                  formatRecord(records.object(i), members, k, lines);
              });
}

// Chunks of at most chunkObjects within the view's blocks, so that none holds more lines
// than a chunk of the records in memory.
void ResultWriter::writeViewedRecords(std::ostream& out, const SpillView& view) {
  const uint32_t k = run.getK();
  constexpr uint32_t chunksPerBlock = SpillView::objectsPerBlock / chunkObjects;
  static_assert(SpillView::objectsPerBlock % chunkObjects == 0);
  writeChunks(out, view.getBlockCount() * chunksPerBlock, [&](uint32_t chunk, ResultLine& lines) {
    const uint32_t b = chunk / chunksPerBlock;
    const uint32_t from = chunk % chunksPerBlock * chunkObjects;
    const uint32_t to = std::min(view.block(b).objects, from + chunkObjects);
    if (from >= to) return;
    SpillView::Cursor cursor = view.recordsOf(b);
    for (uint32_t i = 0; i < from; ++i) cursor.next();
    MemberCursor members(run.getClusters());
    for (uint32_t i = from; i < to; ++i) {
      const ObjectRecord record = cursor.next();
      if (i == from && record.sampleCount > 0) members.startAt(record.sampleId(0));
      formatRecord(record, members, k, lines);
    }
  });
}

void ResultWriter::writeObjects(std::ostream& out) {
  if (const RecordStore* records = reader.records();
      records != nullptr && records->getObjectCount() >= 2 * chunkObjects) {
    writeRecords(out, *records);
    // The result file is a run's last pass: a program that goes on to other datasets
    // should not carry these records along.
    reader.releaseRecords();
    return;
  }
  if (const SpillView* view = reader.viewSpill();
      view != nullptr && view->getObjectCount() >= 2 * chunkObjects) {
    return writeViewedRecords(out, *view);
  }
  const uint32_t k = run.getK();
  MemberCursor members(run.getClusters());
  UObject object(0, 0, 0, 1.0);
  reader.rewind();
  while (reader.hasNext()) {
    object = reader.readNext(object);
    formatObject(object, members, k, line);
    line.writeKeptTo(out);
  }
}
