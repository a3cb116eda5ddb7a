#include "TableRecordLoad.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "ColumnPlan.h"
#include "DelimitedTableReader.h"
#include "Failure.h"
#include "FieldSplitter.h"
#include "FilePieces.h"
#include "LineReader.h"
#include "ParallelRecordLoad.h"
#include "TableDataset.h"

namespace {

// What one piece of the rows names: for samples its runs of rows of one object (a name
// and its row count each), for points every row's name.
struct PieceObjects {
  std::vector<std::string> names;
  std::vector<uint32_t> runRows;
  bool failed = false;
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
      }
    }
    ++at;
  }
  return at == end;
}

// The pieces' runs joined in file order into one count per object; false when a name
// comes back after another one's rows: that object's rows stand apart.
bool joinRuns(std::vector<PieceObjects>& pieces, std::vector<std::string>& names,
              std::vector<uint32_t>& counts) {
  for (PieceObjects& piece : pieces) {
    for (size_t r = 0; r < piece.names.size(); ++r) {
      if (r == 0 && !names.empty() && names.back() == piece.names[0]) {
        counts.back() += piece.runRows[0];
        continue;
      }
      names.push_back(std::move(piece.names[r]));
      counts.push_back(piece.runRows[r]);
    }
    piece = {};
  }
  std::unordered_set<std::string_view> seen;
  seen.reserve(names.size());
  return std::all_of(names.begin(), names.end(),
                     [&](const std::string& name) { return seen.insert(name).second; });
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
      if (!joinRuns(found, loaded.objectNames, counts)) return std::nullopt;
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
