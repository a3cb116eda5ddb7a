#include "ResultWriter.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "Failure.h"
#include "MemberCursor.h"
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

// Each round formats one chunk of objects per thread; while the other threads format a
// round, the caller writes the one before it, in order.
template <class FormatChunk>
void ResultWriter::writeChunks(std::ostream& out, uint32_t chunks, FormatChunk formatChunk) {
  const uint32_t count = budgetThreads(threads);
  std::optional<ThreadTeam> ownTeam;
  ThreadTeam& workers = team != nullptr ? *team : ownTeam.emplace(count);
  std::vector<ResultLine> rounds[2] = {std::vector<ResultLine>(count),
                                       std::vector<ResultLine>(count)};
  auto writeRound = [&](std::vector<ResultLine>& lines) {
    for (ResultLine& chunk : lines) chunk.writeKeptTo(out);
  };
  for (uint32_t first = 0, round = 0; first < chunks; first += count, ++round) {
    std::vector<ResultLine>& lines = rounds[round % 2];
    std::vector<ResultLine>& previous = rounds[(round + 1) % 2];
    std::atomic<uint32_t> next{0};
    workers.run(count, [&](uint32_t t) {
      if (t == 0 && round > 0) writeRound(previous);
      for (uint32_t c; (c = next.fetch_add(1)) < count;) {
        if (first + c < chunks) formatChunk(first + c, lines[c]);
      }
    });
    if (first + count >= chunks) {
      // As a pass would see it on reading the last object.
      reader.requireUnchangedFile();
      writeRound(lines);
    }
  }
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
