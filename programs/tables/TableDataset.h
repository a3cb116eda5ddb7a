#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PointFile.h"
#include "TableReading.h"

// The uncertain objects a table stands for, written in the dataset format.
//
// points: every row is an object with one sample, its exact point, of probability 1.
// samples: every row is a sample of the object its object column names; the objects are
// numbered 0, 1, ... in the order their first rows come, and their samples keep the rows'
// order, whether or not an object's rows stand together. A sample's probability is its
// weight column's value, or 1 / the object's sample count without one. Sample ids run
// 0, 1, ... over the dataset. Every object has probability 1.
//
// The text is the same whether a program clusters the table or ravlek-gen --convert writes
// it as a dataset, so both give the same results.
class TableDataset {
 public:
  // A table that cannot be read is a Failure with status 2 naming the file, line and
  // column; `shownName` is how messages name the file, `fileName` where it is read.
  // `format` is points, samples or automatic (samples when an object column is named or
  // found, points otherwise).
  static TableDataset read(const std::string& fileName, const TableReading& reading,
                           TableFormat format, const std::string& shownName);

  uint32_t getObjectCount() const { return static_cast<uint32_t>(objectStarts.size() - 1); }
  uint32_t getDimension() const { return file.points.getDimension(); }
  // The object column's value of each object, or empty without an object column.
  const std::vector<std::string>& getObjectNames() const { return objectNames; }
  // The coordinates' names, or empty when the table's first row was no header.
  std::vector<std::string> getColumnNames() const;
  uint64_t getIncompleteRows() const { return file.incompleteRows; }
  const std::vector<std::string>& getSkippedColumns() const { return file.skippedColumns; }

  // The dataset text through a sink with put(std::string_view), put(char) and
  // putNumber(number) (OutputFile's), numbers in their shortest exact form.
  template <typename Sink>
  void write(Sink& out) const;

 private:
  explicit TableDataset(PointFile points) : file(std::move(points)) {}
  void groupRows(bool bySamples, const std::string& shownName);

  PointFile file;
  // Rows in dataset order, and where each object's rows start in it (one more entry
  // than objects).
  std::vector<uint32_t> rowOrder;
  std::vector<uint64_t> objectStarts;
  std::vector<std::string> objectNames;
};

template <typename Sink>
void TableDataset::write(Sink& out) const {
  const uint32_t dimension = getDimension();
  out.putNumber(getObjectCount());
  out.put(' ');
  out.putNumber(dimension);
  out.put('\n');
  uint32_t sampleId = 0;
  for (uint32_t object = 0; object < getObjectCount(); ++object) {
    const uint64_t first = objectStarts[object], end = objectStarts[object + 1];
    const uint32_t count = static_cast<uint32_t>(end - first);
    out.putNumber(object);
    out.put(' ');
    out.putNumber(count);
    out.put(" 1\n");
    const double shared = 1.0 / static_cast<double>(count);
    for (uint64_t r = first; r < end; ++r) {
      const uint32_t row = rowOrder.empty() ? static_cast<uint32_t>(r) : rowOrder[r];
      out.putNumber(sampleId++);
      const float* coordinates = file.points.row(row);
      for (uint32_t d = 0; d < dimension; ++d) {
        out.put(' ');
        out.putNumber(coordinates[d]);
      }
      out.put(' ');
      out.putNumber(file.weights.empty() ? shared : file.weights[row]);
      out.put('\n');
    }
  }
}
