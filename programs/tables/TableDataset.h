#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "RecordStore.h"
#include "TableReading.h"
#include "TableRows.h"

// The uncertain objects a table stands for, written in the dataset format.
//
// points: every row is an object with one sample, its exact point, of probability 1.
// samples: every row is a sample of the object its object column names; the objects are
// numbered 0, 1, ... in the order their first rows come, and their samples keep the rows'
// order, whether or not an object's rows stand together. A sample's probability is its
// weight column's value, or 1 / the object's sample count without one. Sample ids run
// 0, 1, ... over the dataset. Every object has probability 1.
//
// The table is read row by row, never held: memory grows with the number of objects
// (their names and sample counts), not with the rows. Rows of one object that stand apart
// are gathered in a scratch copy of the samples, in memory up to the dataset reader's
// record memory (RAVLEK_MEMORY_CAP) and in an unlinked temporary file beyond it.
//
// The text is the same whether a program clusters the table or ravlek-gen --convert writes
// it as a dataset, so both give the same results.
class ThreadTeam;

class TableDataset {
 public:
  // When a bad row may be found: by read(), which then reads every row once before
  // write() reads them again, or only by write() where nothing is lost by finding it
  // late (a temporary copy), which spares samples whose objects' rows stand together
  // that pass: their objects are counted as the layout is read.
  enum class RowChecks { beforeWrite, inWrite };

  // A table that cannot be read is a Failure with status 2 naming the file, line and
  // column; `shownName` is how messages name the file, `fileName` where it is read.
  // `format` is points, samples or automatic (samples when an object column is named or
  // found or a weight column named, points otherwise).
  // With a `team`, the layout's pass over the rows runs on `threads` of its threads where
  // the table's size gives them work.
  static TableDataset read(const std::string& fileName, const TableReading& reading,
                           TableFormat format, const std::string& shownName,
                           RowChecks checks = RowChecks::beforeWrite, uint32_t threads = 1,
                           ThreadTeam* team = nullptr);
  // points or samples for `format`, as read() decides; `choice` gets the object column
  // found when none is named.
  static TableFormat chooseFormat(const std::string& fileName, TableFormat format,
                                  ColumnChoice& choice);
  // Whether read() left to write() a check of the rows it makes with beforeWrite.
  bool checksDeferred() const { return deferred; }

  uint32_t getObjectCount() const { return objectCount; }
  uint32_t getDimension() const { return rows->getDimension(); }
  // The object column's value of each object, or empty without an object column.
  const std::vector<std::string>& getObjectNames() const { return objectNames; }
  // The coordinates' names, or empty when the table's first row was no header.
  std::vector<std::string> getColumnNames() const;
  uint64_t getIncompleteRows() const { return rows->getIncompleteRows(); }
  const std::vector<std::string>& getSkippedColumns() const { return rows->getSkippedColumns(); }

  // The dataset text, in pieces, numbers in their shortest exact form. Reads the table
  // again; a scratch file that cannot be written is a Failure with status 3.
  void write(const std::function<void(std::string_view)>& emit);
  // The same objects as records, bit for bit those a reader of write()'s text holds, for
  // a program that clusters the table without that text; nullopt, reading nothing, when
  // they would take more than `byteLimit` or than memory gives. Reads the table again, as
  // write() does, with the same checks and the same first failure. Rows in dataset order
  // are read in pieces on `threads` threads (0: as many as the table's size gives work
  // for) of `team` (nullptr: a team made for it), each row into its place.
  std::optional<RecordStore> records(uint64_t byteLimit, uint32_t threads = 1,
                                     ThreadTeam* team = nullptr);

 private:
  // The value that becomes 0 and the one that becomes 1 above it, per coordinate.
  struct Affine {
    double origin = 0;
    double unit = 0;  // 0: a constant column
  };

  TableDataset() = default;
  void countObjectsWithLayout(const std::string& fileName, const ColumnChoice& choice,
                              uint32_t threads, ThreadTeam* team);
  void surveyRows(Scale scale);
  void finishScaling(Scale scale);
  void countSamples(std::string_view name, uint64_t count);
  uint32_t objectNamed(std::string_view name, uint32_t previous);
  const float* scaledRow();
  void scaleInto(const float* values, float* into) const;
  void fillInOrder(const RecordStore::Slots& slots, uint64_t samples);
  bool fillInPieces(const RecordStore::Slots& slots, uint64_t samples, uint32_t threads,
                    ThreadTeam* team);
  uint64_t getSampleCount() const;
  [[noreturn]] void failChangedTable() const;

  std::unique_ptr<TableRows> rows;
  bool bySamples = false;
  bool hasWeights = false;
  bool objectsTogether = true;
  std::vector<Affine> scaling;  // empty: the coordinates as they are
  std::vector<float> scaled;
  uint32_t objectCount = 0;
  bool surveyed = false;  // the objects' names and counts are known before writing
  bool deferred = false;  // RowChecks::inWrite spared a pass that checks every row
  uint32_t lastObject = std::numeric_limits<uint32_t>::max();  // of the row counted last
  std::vector<uint32_t> sampleCounts;                          // per object, for samples
  std::vector<std::string> objectNames;
  std::unordered_map<std::string, uint32_t> objectNumbers;
};
