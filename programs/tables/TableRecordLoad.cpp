#include "TableRecordLoad.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "ColumnPlan.h"
#include "DelimitedTableReader.h"
#include "Failure.h"
#include "FieldSplitter.h"
#include "FilePieces.h"
#include "LineReader.h"
#include "ParallelRecordLoad.h"
#include "TableDataset.h"
#include "ThreadTeam.h"

namespace {

// What one piece of the rows names: for samples its runs of rows of one object (a name
// and its row count each), for points every row's name.
struct PieceObjects {
  std::vector<std::string> names;
  std::vector<uint32_t> runRows;
  std::vector<size_t> hashes;  // samples: of each run's name
  bool failed = false;
  // Whether the first run goes on with the last one of the pieces before, and the number of
  // the first object that starts here.
  bool continues = false;
  uint32_t firstObject = 0;
};

// What every piece reads by: the plan of the columns, where the values go.
struct Reading {
  const std::string& fileName;
  const FieldSplitter& splitter;
  const ColumnPlan& plan;
  std::vector<size_t> skipped;  // columns that must hold no number in any row
  bool bySamples = false;
  uint32_t dimension = 0;
  float* coordinates = nullptr;
  double* weights = nullptr;  // nullptr: no weight column
};

// The name in place, its quotes resolved only where it has them.
std::string_view nameOf(const FieldSplitter& splitter, std::string_view field,
                        std::string& unquoted) {
  if (field.find('"') == std::string_view::npos) return field;
  unquoted = splitter.unquote(field);
  return unquoted;
}

// The rows of one piece into their places; false where a row is not as the layout has
// it, or the piece holds other rows than counted.
bool readRows(const Reading& reading, const FilePieces::Piece& piece, bool holdsHeader,
              PieceObjects& objects) {
  ColumnPlan plan(reading.plan);  // its row buffer is this piece's
  LineReader lines(reading.fileName, piece.begin, piece.end, piece.linesBefore);
  std::string_view line;
  if (holdsHeader) lines.nextContentLine(line, DelimitedTableReader::commentMark);
  const size_t labelColumn = plan.labelColumn();
  std::vector<std::string_view> fields;
  std::string unquoted;
  double weight = 0;
  uint64_t at = piece.rowsBefore;
  const uint64_t end = piece.rowsBefore + piece.rows;
  while (lines.nextContentLine(line, DelimitedTableReader::commentMark)) {
    if (at == end || !reading.splitter.split(line, fields) ||
        !plan.parseRow(fields, lines, lines.getLineNumber(), weight)) {
      return false;
    }
    for (const size_t c : reading.skipped) {
      if (DelimitedTableReader::isNumberField(fields[c])) return false;
    }
    std::copy_n(plan.rowCoordinates().data(), reading.dimension,
                reading.coordinates + at * reading.dimension);
    if (reading.weights != nullptr) reading.weights[at] = weight;
    if (labelColumn != ColumnPlan::noColumn) {
      const std::string_view name = nameOf(reading.splitter, fields[labelColumn], unquoted);
      if (!reading.bySamples) {
        objects.names.emplace_back(name);
      } else if (!objects.names.empty() && objects.names.back() == name) {
        ++objects.runRows.back();
      } else {
        objects.names.emplace_back(name);
        objects.runRows.push_back(1);
        objects.hashes.push_back(std::hash<std::string_view>()(name));
      }
    }
    ++at;
  }
  return at == end;
}

// Whether no other object of `names` shares a name with those whose hash falls in
// `part` of `parts`: a table of the part's objects, open addressing, one probe sequence per
// name.
bool namesDistinctIn(const std::vector<std::string>& names, const std::vector<size_t>& hashes,
                     uint32_t part, uint32_t parts) {
  size_t count = 0;
  for (const size_t hash : hashes) count += hash % parts == part;
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  std::vector<uint32_t> table(size, 0);  // object + 1; 0: free
  for (size_t object = 0; object < names.size(); ++object) {
    const size_t hash = hashes[object];
    if (hash % parts != part) continue;
    for (size_t at = (hash / parts) & (size - 1);; at = (at + 1) & (size - 1)) {
      if (table[at] == 0) {
        table[at] = static_cast<uint32_t>(object + 1);
        break;
      }
      const size_t other = table[at] - 1;
      if (hashes[other] == hash && names[other] == names[object]) return false;
    }
  }
  return true;
}

// The pieces' runs joined in file order into one count per object, the names moved into
// their places on the threads of `team`; false when a name comes back after another one's
// rows: that object's rows stand apart.
bool joinRuns(std::vector<PieceObjects>& pieces, uint32_t threads, ThreadTeam& team,
              std::vector<std::string>& names, std::vector<uint32_t>& counts) {
  // Where each piece's objects start: its first run may go on with the last one before.
  const std::string* last = nullptr;
  uint32_t objects = 0;
  for (PieceObjects& piece : pieces) {
    if (piece.names.empty()) continue;
    piece.continues = last != nullptr && *last == piece.names.front();
    piece.firstObject = objects - (piece.continues ? 1 : 0);
    objects = piece.firstObject + static_cast<uint32_t>(piece.names.size());
    last = &piece.names.back();
  }
  names.resize(objects);
  counts.assign(objects, 0);
  std::vector<size_t> hashes(objects);
  std::atomic<size_t> nextPiece{0};
  team.run(threads, [&](uint32_t) {
    for (size_t p; (p = nextPiece.fetch_add(1)) < pieces.size();) {
      PieceObjects& piece = pieces[p];
      for (size_t r = piece.continues ? 1 : 0; r < piece.names.size(); ++r) {
        names[piece.firstObject + r] = std::move(piece.names[r]);
        counts[piece.firstObject + r] = piece.runRows[r];
        hashes[piece.firstObject + r] = piece.hashes[r];
      }
      // What the piece held is in its places now; its memory goes before the names are
      // told apart.
      std::vector<std::string>().swap(piece.names);
      std::vector<size_t>().swap(piece.hashes);
    }
  });
  for (PieceObjects& piece : pieces) {
    if (piece.continues) counts[piece.firstObject] += piece.runRows.front();
    std::vector<uint32_t>().swap(piece.runRows);
  }
  std::atomic<uint32_t> nextPart{0};
  std::atomic<bool> distinct{true};
  team.run(threads, [&](uint32_t) {
    for (uint32_t part; (part = nextPart.fetch_add(1)) < threads && distinct;) {
      if (!namesDistinctIn(names, hashes, part, threads)) distinct = false;
    }
  });
  return distinct;
}

}  // namespace

std::optional<TableRecordLoad::Loaded> TableRecordLoad::load(const std::string& fileName,
                                                             const TableReading& reading,
                                                             TableFormat format, uint64_t byteLimit,
                                                             uint32_t threads, ThreadTeam& team) {
  if (reading.scale != Scale::none) return std::nullopt;
  try {
    ColumnChoice choice = reading.columns;
    format = TableDataset::chooseFormat(fileName, format, choice);
    const bool bySamples = format == TableFormat::samples;
    if (bySamples ? choice.label.empty() : !choice.weight.empty()) return std::nullopt;
    const std::optional<DelimitedTableReader::Layout> layout =
        DelimitedTableReader::layoutByFirstDataRow(fileName);
    if (!layout) return std::nullopt;
    const FieldSplitter splitter(layout->separator, FieldSplitter::Quoting::csv);
    const ColumnPlan plan(layout->names, layout->numeric, choice, splitter, fileName);
    if (!plan.hasCoordinates()) return std::nullopt;
    const PointFile names = plan.emptyFile();

    threads = ParallelRecordLoad::threadsFor(threads, FilePieces::sizeOf(fileName));
    FilePieces cut(fileName, 0, threads < 2 ? 1 : uint64_t{threads} * 4, 0, 0,
                   DelimitedTableReader::commentMark, threads, team);
    std::vector<FilePieces::Piece>& pieces = cut.pieces();
    // The header is the file's first content line, which is no data row.
    size_t headerPiece = pieces.size();
    if (layout->header) {
      headerPiece = 0;
      while (headerPiece < pieces.size() && pieces[headerPiece].rows == 0) ++headerPiece;
      if (headerPiece == pieces.size()) return std::nullopt;
      --pieces[headerPiece].rows;
      for (size_t p = headerPiece + 1; p < pieces.size(); ++p) --pieces[p].rowsBefore;
    }
    const uint64_t samples = cut.getRows();
    if (samples == 0 || samples > std::numeric_limits<uint32_t>::max()) return std::nullopt;

    RecordStore::Shape shape;
    shape.samples = samples;
    shape.dimension = static_cast<uint32_t>(names.points.getColumnNames().size());
    // Weights are kept per sample until every one is read; the store then keeps one per
    // object where every object's weights agree, as it does for the text.
    shape.probabilityPerSample = !choice.weight.empty();
    Loaded loaded{RecordStore(byteLimit), {}, {}, names.skippedColumns};
    RecordStore::Slots slots{};
    if (!loaded.records.sizeSamplesFor(shape, slots)) return std::nullopt;

    const Reading rows{fileName,
                       splitter,
                       plan,
                       plan.skippedColumns(),
                       bySamples,
                       shape.dimension,
                       slots.coordinates,
                       slots.sampleProbabilities};
    std::vector<PieceObjects> found(pieces.size());
    cut.forEach([&](size_t p) {
      try {
        found[p].failed = !readRows(rows, pieces[p], p == headerPiece, found[p]);
      } catch (const Failure&) {
        found[p].failed = true;
      } catch (const std::bad_alloc&) {
        found[p].failed = true;
      }
    });
    if (std::any_of(found.begin(), found.end(), [](const PieceObjects& p) { return p.failed; })) {
      return std::nullopt;
    }

    std::vector<uint32_t> counts;
    if (bySamples) {
      if (!joinRuns(found, threads, team, loaded.objectNames, counts)) return std::nullopt;
    } else {
      for (PieceObjects& piece : found) {
        for (std::string& name : piece.names) loaded.objectNames.push_back(std::move(name));
        piece = {};
      }
    }
    const uint32_t objects =
        bySamples ? static_cast<uint32_t>(counts.size()) : static_cast<uint32_t>(samples);
    if (!loaded.records.sizeObjectsFor(objects, slots)) return std::nullopt;
    for (uint32_t object = 0; object < objects; ++object) {
      const uint32_t count = bySamples ? counts[object] : 1;
      slots.sampleStarts[object + 1] = slots.sampleStarts[object] + count;
      slots.textOffsets[object] = 0;
      slots.ids[object] = object;
      slots.probabilities[object] = 1.0;
      // Sample ids run 0, 1, ... over the dataset in its order.
      slots.firstSampleIds[object] = static_cast<uint32_t>(slots.sampleStarts[object]);
      if (!shape.probabilityPerSample) {
        slots.sharedProbabilities[object] = 1.0 / static_cast<double>(count);
      }
    }
    loaded.records.shareEqualProbabilities();
    if (layout->header) loaded.columnNames = names.points.getColumnNames();
    return loaded;
  } catch (const Failure&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}
