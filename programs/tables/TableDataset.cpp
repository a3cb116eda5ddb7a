#include "TableDataset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

#include "AvailableCores.h"
#include "ColumnPlan.h"
#include "DelimitedTableReader.h"
#include "Failure.h"
#include "FieldSplitter.h"
#include "FilePieces.h"
#include "ParallelRecordLoad.h"
#include "ReaderEnvironment.h"
#include "SpillFile.h"
#include "ThreadTeam.h"

namespace {

// The object column when none is named: the first column called object or object_id, in
// any case.
std::string findObjectColumn(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::string lower;
    for (const char c : name) {
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == "object" || lower == "object_id") return name;
  }
  return "";
}

[[noreturn]] void failSamplesWithoutObjects(const std::string& shownName) {
  throw Failure(Failure::badInput,
                "--format samples needs --object-column (no column is named object or "
                "object_id)",
                shownName);
}

// The dataset text gathered into pieces of a megabyte for the sink.
class TextPieces {
 public:
  explicit TextPieces(const std::function<void(std::string_view)>& emit)
      : emit(emit), buffer(new char[capacity]) {}
  ~TextPieces() = default;

  void put(std::string_view text) {
    if (capacity - used < text.size()) flush();
    if (text.size() > capacity) {
      emit(text);
      return;
    }
    std::memcpy(buffer.get() + used, text.data(), text.size());
    used += text.size();
  }
  void put(char c) {
    if (used == capacity) flush();
    buffer[used++] = c;
  }
  template <typename Number>
  void putNumber(Number value) {
    if (capacity - used < longestNumber) flush();
    used = static_cast<size_t>(
        std::to_chars(buffer.get() + used, buffer.get() + capacity, value).ptr - buffer.get());
  }
  void flush() {
    if (used > 0) emit(std::string_view(buffer.get(), used));
    used = 0;
  }

 private:
  static constexpr size_t capacity = size_t{1} << 20;
  static constexpr size_t longestNumber = 32;
  const std::function<void(std::string_view)>& emit;
  std::unique_ptr<char[]> buffer;
  size_t used = 0;
};

// The samples of objects whose rows stand apart, each written to its object's place: in
// memory up to the record memory of the dataset reader (RAVLEK_MEMORY_CAP), beyond it in
// an unlinked temporary file.
class SampleScratch {
 public:
  explicit SampleScratch(uint64_t bytes) {
    if (bytes <= readerSettingsFromEnvironment().recordMemory) {
      memory.resize(bytes);
      return;
    }
    const char* directory = std::getenv("TMPDIR");
    std::string pattern =
        std::string(directory != nullptr && *directory != '\0' ? directory : "/tmp") +
        "/ravlek-samples-XXXXXX";
    descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) fail("create");
    ::unlink(pattern.c_str());
  }
  SampleScratch(const SampleScratch&) = delete;
  SampleScratch& operator=(const SampleScratch&) = delete;
  ~SampleScratch() {
    if (descriptor >= 0) ::close(descriptor);
  }

  void write(uint64_t offset, const char* data, size_t length) {
    if (descriptor < 0) {
      std::memcpy(memory.data() + offset, data, length);
      return;
    }
    while (length > 0) {
      const ssize_t written = ::pwrite(descriptor, data, length, static_cast<off_t>(offset));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) fail("write");
      data += written;
      length -= static_cast<size_t>(written);
      offset += static_cast<uint64_t>(written);
    }
  }
  void read(uint64_t offset, char* data, size_t length) const {
    if (descriptor < 0) {
      std::memcpy(data, memory.data() + offset, length);
      return;
    }
    while (length > 0) {
      const ssize_t got = ::pread(descriptor, data, length, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) fail("read");
      data += got;
      length -= static_cast<size_t>(got);
      offset += static_cast<uint64_t>(got);
    }
  }

 private:
  [[noreturn]] static void fail(const char* action) {
    throw Failure(Failure::cannotWrite,
                  std::string("cannot ") + action +
                      " the scratch copy of a table's samples: " + std::strerror(errno),
                  "TMPDIR");
  }
  std::vector<char> memory;
  int descriptor = -1;
};

// The dataset's lines of objects and samples, a block at a time, turned into text on
// every core and put in their order. Turning numbers into their shortest text is most of
// the work of writing a dataset; each number's text is the same on any thread.
class LineBlock {
 public:
  LineBlock(TextPieces& out, uint32_t dimension)
      : out(out),
        dimension(dimension),
        lineBound(longestNumber * (size_t{dimension} + 2) + dimension + 3),
        threads(std::min(availableCores(), maxThreads)),
        team(threads) {
    lines.reserve(linesPerBlock);
    coordinates.reserve(linesPerBlock * size_t{dimension});
  }

  void putObject(uint32_t object, uint32_t count) { add(Line{object, count, 0.0, true}); }
  void putSample(uint32_t sampleId, const float* values, double probability) {
    coordinates.insert(coordinates.end(), values, values + dimension);
    add(Line{sampleId, 0, probability, false});
  }
  // Puts what is held.
  void finish();

 private:
  struct Line {
    uint32_t id;     // the object's or the sample's
    uint32_t count;  // an object's samples
    double probability;
    bool isObject;
  };
  static constexpr size_t linesPerBlock = size_t{1} << 16;
  static constexpr size_t linesPerPart = size_t{1} << 10;
  static constexpr uint32_t maxThreads = 8;
  static constexpr size_t longestNumber = 25;

  void add(const Line& line) {
    lines.push_back(line);
    if (lines.size() == linesPerBlock) finish();
  }
  // The text of lines [first, last) into `text`; `values` the coordinates of line first.
  size_t format(size_t first, size_t last, const float* values, char* text) const;

  TextPieces& out;
  uint32_t dimension;
  size_t lineBound;  // the most characters one line takes
  uint32_t threads;
  // Started the first time a block has more than one part to format.
  ThreadTeam team;
  std::vector<Line> lines;
  std::vector<float> coordinates;
  std::vector<char> text;
};

size_t LineBlock::format(size_t first, size_t last, const float* values, char* at) const {
  char* const start = at;
  const auto number = [&](auto value) { at = std::to_chars(at, at + longestNumber, value).ptr; };
  for (size_t l = first; l < last; ++l) {
    const Line& line = lines[l];
    number(line.id);
    *at++ = ' ';
    if (line.isObject) {
      number(line.count);
      std::memcpy(at, " 1\n", 3);
      at += 3;
      continue;
    }
    for (uint32_t d = 0; d < dimension; ++d, ++values) {
      number(*values);
      *at++ = ' ';
    }
    number(line.probability);
    *at++ = '\n';
  }
  return static_cast<size_t>(at - start);
}

void LineBlock::finish() {
  const size_t parts = (lines.size() + linesPerPart - 1) / linesPerPart;
  const size_t partBytes = linesPerPart * lineBound;
  text.resize(parts * partBytes);
  // Where each part's coordinates start, and how long its text came out.
  std::vector<size_t> firstValue(parts + 1, 0), length(parts, 0);
  for (size_t part = 0, line = 0; part < parts; ++part) {
    firstValue[part + 1] = firstValue[part];
    for (const size_t end = std::min(line + linesPerPart, lines.size()); line < end; ++line) {
      if (!lines[line].isObject) firstValue[part + 1] += dimension;
    }
  }
  // Each part is formatted into a slot of its own, so the text is the same whichever
  // thread takes which part.
  std::atomic<size_t> nextPart{0};
  const uint32_t workers = static_cast<uint32_t>(std::min<size_t>(threads, parts));
  team.run(std::max(workers, 1u), [&](uint32_t) {
    for (size_t part; (part = nextPart.fetch_add(1)) < parts;) {
      const size_t first = part * linesPerPart;
      length[part] = format(first, std::min(first + linesPerPart, lines.size()),
                            coordinates.data() + firstValue[part], text.data() + part * partBytes);
    }
  });
  for (size_t part = 0; part < parts; ++part) {
    out.put(std::string_view(text.data() + part * partBytes, length[part]));
  }
  lines.clear();
  coordinates.clear();
}

}  // namespace

TableFormat TableDataset::chooseFormat(const std::string& fileName, TableFormat format,
                                       ColumnChoice& choice) {
  if (choice.label.empty() && format != TableFormat::points) {
    choice.label = findObjectColumn(DelimitedTableReader::columnNames(fileName));
  }
  if (format == TableFormat::automatic) {
    const bool samples = !choice.label.empty() || !choice.weight.empty();
    format = samples ? TableFormat::samples : TableFormat::points;
  }
  return format;
}

TableDataset TableDataset::read(const std::string& fileName, const TableReading& reading,
                                TableFormat format, const std::string& shownName, RowChecks checks,
                                uint32_t threads, ThreadTeam* team) {
  ColumnChoice choice = reading.columns;
  format = chooseFormat(fileName, format, choice);
  if (format == TableFormat::samples && choice.label.empty()) failSamplesWithoutObjects(shownName);
  if (format == TableFormat::points && !choice.weight.empty()) {
    throw Failure(Failure::badInput, "--weight-column is for --format samples", shownName);
  }
  TableDataset table;
  table.hasWeights = !choice.weight.empty();
  table.bySamples = format == TableFormat::samples;
  const bool plainRows = reading.scale == Scale::none && !choice.skipIncomplete;
  if (table.bySamples && plainRows && checks == RowChecks::inWrite) {
    table.countObjectsWithLayout(fileName, choice, threads, team);
    return table;
  }
  table.rows = team != nullptr
                   ? std::make_unique<TableRows>(fileName, choice,
                                                 DelimitedTableReader::ValueRuns{}, threads, *team)
                   : std::make_unique<TableRows>(fileName, choice);
  // Points need no pass before the writing one, unless for the scaling or for rows left
  // out: every row is an object, and the layout has counted them.
  if (table.bySamples || !plainRows) {
    table.surveyRows(reading.scale);
  } else {
    table.objectCount = static_cast<uint32_t>(
        std::min<uint64_t>(table.rows->getDataRows(), std::numeric_limits<uint32_t>::max()));
  }
  return table;
}

// Samples read as they are: every data row is a sample (a bad one stops the writing
// pass), so the layout's pass can count the objects. Rows of an object apart are written
// through a scratch copy, which must not be begun for a table with a bad row: those
// objects are counted again by a pass that checks every row.
void TableDataset::countObjectsWithLayout(const std::string& fileName, const ColumnChoice& choice,
                                          uint32_t threads, ThreadTeam* team) {
  if (team != nullptr) {
    const DelimitedTableReader::ValueRuns runs{
        choice.label, [&](std::string_view name, uint64_t count) { countSamples(name, count); }};
    rows = std::make_unique<TableRows>(fileName, choice, runs, threads, *team);
  } else {
    size_t labelColumn = ColumnPlan::noColumn;
    bool resolved = false;
    const auto countRow = [&](const DelimitedTableReader::Layout& layout,
                              const std::vector<std::string_view>& fields) {
      if (!resolved) labelColumn = ColumnPlan::findColumn(layout.names, choice.label);
      resolved = true;
      // Without the column, the rows' plan refuses the choice once the layout is read.
      if (labelColumn == ColumnPlan::noColumn) return;
      countSamples(
          FieldSplitter(layout.separator, FieldSplitter::Quoting::csv).unquote(fields[labelColumn]),
          1);
    };
    rows = std::make_unique<TableRows>(fileName, choice, countRow);
  }
  objectNumbers = {};
  if (!objectsTogether) {
    objectNames.clear();
    sampleCounts.clear();
    objectsTogether = true;
    lastObject = std::numeric_limits<uint32_t>::max();
    surveyRows(Scale::none);
    return;
  }
  surveyed = deferred = true;
  objectCount = static_cast<uint32_t>(sampleCounts.size());
}

std::vector<std::string> TableDataset::getColumnNames() const {
  if (!rows->namedColumns()) return {};
  return rows->getCoordinateNames();
}

// The object a row names: the previous row's, most often, or the next number for a name
// not seen before.
uint32_t TableDataset::objectNamed(std::string_view name, uint32_t previous) {
  if (previous < objectNames.size() && objectNames[previous] == name) return previous;
  const auto [at, added] =
      objectNumbers.try_emplace(std::string(name), static_cast<uint32_t>(objectNames.size()));
  if (added) objectNames.emplace_back(name);
  return at->second;
}

// `count` more samples of the object `name` names, in the rows' order.
void TableDataset::countSamples(std::string_view name, uint64_t count) {
  const uint32_t object = objectNamed(name, lastObject);
  if (object == sampleCounts.size()) {
    sampleCounts.push_back(0);
  } else if (object != lastObject) {
    objectsTogether = false;
  }
  sampleCounts[object] += static_cast<uint32_t>(count);
  lastObject = object;
}

// The first pass: the objects, their sample counts, whether each one's rows stand
// together, and the columns' statistics for the scaling, in double over the rows in order
// as the generator's scaling takes them.
void TableDataset::surveyRows(Scale scale) {
  surveyed = true;
  const uint32_t dimension = getDimension();
  std::vector<double> low(dimension), high(dimension), sum(dimension, 0.0);
  bool first = true;
  while (rows->next()) {
    const float* values = rows->coordinates();
    for (uint32_t d = 0; d < dimension && scale != Scale::none; ++d) {
      const double value = values[d];
      low[d] = first ? value : std::min(low[d], value);
      high[d] = first ? value : std::max(high[d], value);
      sum[d] += values[d];
    }
    first = false;
    if (!bySamples) {
      ++objectCount;
      if (rows->hasLabel()) objectNames.push_back(rows->label());
      continue;
    }
    countSamples(rows->label(), 1);
  }
  if (bySamples) objectCount = static_cast<uint32_t>(sampleCounts.size());
  objectNumbers = {};
  if (scale == Scale::none) return;
  scaling.resize(dimension);
  const double count = static_cast<double>(rows->getCompleteRows());
  for (uint32_t d = 0; d < dimension; ++d) {
    scaling[d] =
        scale == Scale::minmax ? Affine{low[d], high[d] - low[d]} : Affine{sum[d] / count, 0.0};
  }
  if (scale == Scale::zscore) finishScaling(scale);
}

// z-scores need each column's mean before the squares around it: a second pass.
void TableDataset::finishScaling(Scale) {
  const uint32_t dimension = getDimension();
  std::vector<double> squares(dimension, 0.0);
  rows->restart();
  while (rows->next()) {
    const float* values = rows->coordinates();
    for (uint32_t d = 0; d < dimension; ++d) {
      const double deviation = values[d] - scaling[d].origin;
      squares[d] += deviation * deviation;
    }
  }
  const double count = static_cast<double>(rows->getCompleteRows());
  for (uint32_t d = 0; d < dimension; ++d) scaling[d].unit = std::sqrt(squares[d] / count);
}

const float* TableDataset::scaledRow() {
  const float* values = rows->coordinates();
  if (scaling.empty()) return values;
  scaled.resize(getDimension());
  for (uint32_t d = 0; d < getDimension(); ++d) {
    const Affine& affine = scaling[d];
    scaled[d] =
        affine.unit == 0 ? 0.0f : static_cast<float>((values[d] - affine.origin) / affine.unit);
  }
  return scaled.data();
}

void TableDataset::write(const std::function<void(std::string_view)>& emit) {
  const uint32_t dimension = getDimension();
  TextPieces out(emit);
  out.putNumber(getObjectCount());
  out.put(' ');
  out.putNumber(dimension);
  out.put('\n');
  const auto countOf = [&](uint32_t object) { return bySamples ? sampleCounts[object] : 1u; };
  const auto probabilityOf = [&](uint32_t object, double weight) {
    return hasWeights ? weight : 1.0 / static_cast<double>(countOf(object));
  };
  uint32_t sampleId = 0;
  LineBlock lines(out, dimension);
  rows->restart();
  if (!bySamples || objectsTogether) {
    // Rows in dataset order: an object's record comes before its first row.
    uint32_t object = 0;
    uint32_t left = 0;  // rows of the current object still to come
    while (rows->next()) {
      if (left == 0) {
        if (sampleId > 0) ++object;
        left = countOf(object);
        lines.putObject(object, left);
        if (!surveyed && rows->hasLabel()) objectNames.push_back(rows->label());
      }
      lines.putSample(sampleId++, scaledRow(), probabilityOf(object, rows->weight()));
      --left;
    }
    lines.finish();
    out.flush();
    return;
  }
  // Rows of an object apart: each sample goes to its object's place in a scratch copy
  // first, its coordinates and its weight.
  const size_t recordBytes = sizeof(float) * dimension + sizeof(double);
  std::vector<uint64_t> next(sampleCounts.size());
  uint64_t start = 0;
  for (size_t o = 0; o < sampleCounts.size(); ++o) {
    next[o] = start;
    start += uint64_t{sampleCounts[o]} * recordBytes;
  }
  SampleScratch scratch(start);
  std::vector<char> record(recordBytes);
  for (uint32_t o = 0; o < objectNames.size(); ++o) objectNumbers.emplace(objectNames[o], o);
  uint32_t previous = std::numeric_limits<uint32_t>::max();
  while (rows->next()) {
    const uint32_t object = objectNamed(rows->label(), previous);
    const double weight = rows->weight();
    std::memcpy(record.data(), scaledRow(), sizeof(float) * dimension);
    std::memcpy(record.data() + sizeof(float) * dimension, &weight, sizeof weight);
    scratch.write(next[object], record.data(), recordBytes);
    next[object] += recordBytes;
    previous = object;
  }
  objectNumbers = {};
  std::vector<float> coordinates(dimension);
  uint64_t offset = 0;
  for (uint32_t object = 0; object < sampleCounts.size(); ++object) {
    lines.putObject(object, sampleCounts[object]);
    for (uint32_t s = 0; s < sampleCounts[object]; ++s, offset += recordBytes) {
      scratch.read(offset, record.data(), recordBytes);
      double weight = 0;
      std::memcpy(coordinates.data(), record.data(), sizeof(float) * dimension);
      std::memcpy(&weight, record.data() + sizeof(float) * dimension, sizeof weight);
      lines.putSample(sampleId++, coordinates.data(), probabilityOf(object, weight));
    }
  }
  lines.finish();
  out.flush();
}

uint64_t TableDataset::getSampleCount() const {
  if (!bySamples) return objectCount;
  return std::accumulate(sampleCounts.begin(), sampleCounts.end(), uint64_t{0});
}

// The rows read again are not those counted: the file changed between the passes.
void TableDataset::failChangedTable() const {
  throw Failure(Failure::badInput, "table file changed while it was read", rows->whereFirstRow());
}

void TableDataset::scaleInto(const float* values, float* into) const {
  const uint32_t dimension = getDimension();
  if (scaling.empty()) {
    std::copy_n(values, dimension, into);
    return;
  }
  for (uint32_t d = 0; d < dimension; ++d) {
    const Affine& affine = scaling[d];
    into[d] =
        affine.unit == 0 ? 0.0f : static_cast<float>((values[d] - affine.origin) / affine.unit);
  }
}

std::optional<RecordStore> TableDataset::records(uint64_t byteLimit, uint32_t threads,
                                                 ThreadTeam* team) {
  RecordStore::Shape shape;
  shape.objects = getObjectCount();
  shape.samples = getSampleCount();
  shape.dimension = getDimension();
  // Weights are kept per sample until every one is read; the store then keeps one per
  // object where every object's weights agree, as it does for the text.
  shape.probabilityPerSample = hasWeights;
  RecordStore store(byteLimit);
  RecordStore::Slots slots{};
  if (shape.objects == 0 || !store.sizeFor(shape, slots)) return std::nullopt;
  const auto countOf = [&](uint32_t object) { return bySamples ? sampleCounts[object] : 1u; };
  for (uint32_t object = 0; object < shape.objects; ++object) {
    const uint32_t count = countOf(object);
    slots.sampleStarts[object + 1] = slots.sampleStarts[object] + count;
    slots.textOffsets[object] = 0;
    slots.ids[object] = object;
    slots.probabilities[object] = 1.0;
    // Sample ids run 0, 1, ... over the dataset in its order.
    slots.firstSampleIds[object] = static_cast<uint32_t>(slots.sampleStarts[object]);
    if (!hasWeights) slots.sharedProbabilities[object] = 1.0 / static_cast<double>(count);
  }
  if (!fillInPieces(slots, shape.samples, threads, team)) fillInOrder(slots, shape.samples);
  store.shareEqualProbabilities();
  return store;
}

// One row after the other: rows in dataset order fill the samples in turn; rows of an
// object apart go to the next free place of their object.
void TableDataset::fillInOrder(const RecordStore::Slots& slots, uint64_t samples) {
  const uint32_t dimension = getDimension();
  const uint32_t objects = getObjectCount();
  const bool inOrder = !bySamples || objectsTogether;
  std::vector<uint64_t> nextSample;
  if (!inOrder) {
    nextSample.assign(slots.sampleStarts, slots.sampleStarts + objects);
    for (uint32_t o = 0; o < objectNames.size(); ++o) objectNumbers.emplace(objectNames[o], o);
  }
  uint64_t sample = 0;
  uint32_t previous = std::numeric_limits<uint32_t>::max();
  rows->restart();
  while (rows->next()) {
    uint64_t at = sample++;
    if (inOrder) {
      if (at >= samples) failChangedTable();
      if (!surveyed && rows->hasLabel()) objectNames.push_back(rows->label());
    } else {
      const uint32_t object = objectNamed(rows->label(), previous);
      if (object >= objects || nextSample[object] == slots.sampleStarts[object + 1]) {
        failChangedTable();
      }
      at = nextSample[object]++;
      previous = object;
    }
    scaleInto(rows->coordinates(), slots.coordinates + at * dimension);
    if (hasWeights) slots.sampleProbabilities[at] = rows->weight();
  }
  objectNumbers = {};
  if (sample != samples) failChangedTable();
}

// Rows in dataset order, on several threads: the table is cut into pieces of whole lines
// whose lines and data rows are counted first, so that each piece knows the line numbers its
// messages give and the samples its rows fill; then each piece's rows go to their places.
// The first failure in the file's order is the one a reading row by row meets. False,
// having filled nothing, where the rows cannot be read so: rows of an object apart, rows left
// out, or one thread.
bool TableDataset::fillInPieces(const RecordStore::Slots& slots, uint64_t samples, uint32_t threads,
                                ThreadTeam* team) {
  if ((bySamples && !objectsTogether) || rows->leavesOutIncomplete()) return false;
  const std::string& fileName = rows->getFileName();
  threads = ParallelRecordLoad::threadsFor(threads, FilePieces::sizeOf(fileName));
  if (threads < 2) return false;
  std::optional<ThreadTeam> ownTeam;
  ThreadTeam& workers = team != nullptr ? *team : ownTeam.emplace(threads);
  FilePieces cut(fileName, 0, uint64_t{threads} * 4, 0, 0, DelimitedTableReader::commentMark,
                 threads, workers);
  std::vector<FilePieces::Piece>& pieces = cut.pieces();
  if (pieces.size() < 2) return false;
  // The header is the file's first content line, which is no data row.
  size_t headerPiece = pieces.size();
  if (rows->hasHeader()) {
    headerPiece = 0;
    while (headerPiece < pieces.size() && pieces[headerPiece].rows == 0) ++headerPiece;
    if (headerPiece == pieces.size()) return false;
    --pieces[headerPiece].rows;
    for (size_t p = headerPiece + 1; p < pieces.size(); ++p) --pieces[p].rowsBefore;
  }
  // Rows other than counted: the file changed since; the reading row by row tells how.
  if (cut.getRows() != samples) return false;
  const uint32_t dimension = getDimension();
  const bool keepLabels = !surveyed && rows->hasLabel();
  std::vector<std::optional<Failure>> failures(pieces.size());
  std::vector<std::vector<std::string>> labels(pieces.size());
  cut.forEach([&](size_t p) {
    const FilePieces::Piece& piece = pieces[p];
    try {
      TableRows pieceRows(*rows, piece.begin, piece.end, piece.linesBefore, p == headerPiece);
      uint64_t at = piece.rowsBefore;
      const uint64_t end = piece.rowsBefore + piece.rows;
      while (pieceRows.next()) {
        if (at == end) failChangedTable();
        scaleInto(pieceRows.coordinates(), slots.coordinates + at * dimension);
        if (hasWeights) slots.sampleProbabilities[at] = pieceRows.weight();
        if (keepLabels) labels[p].push_back(pieceRows.label());
        ++at;
      }
      if (at != end) failChangedTable();
    } catch (const Failure& failure) {
      failures[p] = failure;
    }
  });
  for (size_t p = 0; p < pieces.size(); ++p) {
    if (failures[p]) throw *failures[p];
    for (std::string& label : labels[p]) objectNames.push_back(std::move(label));
  }
  return true;
}
