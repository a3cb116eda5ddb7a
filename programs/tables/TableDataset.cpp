#include "TableDataset.h"

#include <cctype>
#include <limits>
#include <unordered_map>

#include "ColumnScaling.h"
#include "DelimitedTableReader.h"
#include "Failure.h"

namespace {

// The object column when none is named: the first column called object or object_id, in
// any case.
std::string findObjectColumn(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::string lower;
    for (const char c : name)
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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

}  // namespace

TableDataset TableDataset::read(const std::string& fileName, const TableReading& reading,
                                TableFormat format, const std::string& shownName) {
  ColumnChoice choice = reading.columns;
  if (choice.label.empty() && format != TableFormat::points) {
    choice.label = findObjectColumn(DelimitedTableReader::columnNames(fileName));
  }
  if (format == TableFormat::automatic) {
    format = choice.label.empty() ? TableFormat::points : TableFormat::samples;
  }
  if (format == TableFormat::samples && choice.label.empty()) failSamplesWithoutObjects(shownName);
  if (format == TableFormat::points && !choice.weight.empty()) {
    throw Failure(Failure::badInput, "--weight-column is for --format samples", shownName);
  }
  TableDataset table(DelimitedTableReader::read(fileName, choice));
  scaleColumns(table.file.points, reading.scale);
  table.groupRows(format == TableFormat::samples, shownName);
  return table;
}

std::vector<std::string> TableDataset::getColumnNames() const {
  if (!file.namedColumns) return {};
  return file.points.getColumnNames();
}

void TableDataset::groupRows(bool bySamples, const std::string& shownName) {
  const uint64_t rows = file.points.getCount();
  if (!bySamples) {
    objectStarts.resize(rows + 1);
    for (uint64_t r = 0; r <= rows; ++r) objectStarts[r] = r;
    objectNames = std::move(file.labels);
    return;
  }
  // Each row's object, numbered in the order of first rows; then the rows counted out
  // into their objects' places, in row order within each.
  std::unordered_map<std::string, uint32_t> numbers;
  std::vector<uint32_t> objectOfRow(rows);
  std::vector<uint64_t> counts;
  for (uint64_t r = 0; r < rows; ++r) {
    // Rows of one object mostly come together: the previous row's object is tried first.
    if (r > 0 && file.labels[r] == file.labels[r - 1]) {
      objectOfRow[r] = objectOfRow[r - 1];
      ++counts[objectOfRow[r]];
      continue;
    }
    const auto [at, added] =
        numbers.try_emplace(file.labels[r], static_cast<uint32_t>(counts.size()));
    if (added) {
      objectNames.push_back(file.labels[r]);
      counts.push_back(0);
    }
    objectOfRow[r] = at->second;
    ++counts[at->second];
  }
  if (rows > std::numeric_limits<uint32_t>::max()) {
    throw Failure(Failure::badInput, "more samples than sample ids can number", shownName);
  }
  objectStarts.assign(counts.size() + 1, 0);
  for (size_t o = 0; o < counts.size(); ++o) objectStarts[o + 1] = objectStarts[o] + counts[o];
  std::vector<uint64_t> next(objectStarts.begin(), objectStarts.end() - 1);
  rowOrder.resize(rows);
  for (uint64_t r = 0; r < rows; ++r) rowOrder[next[objectOfRow[r]]++] = static_cast<uint32_t>(r);
  file.labels.clear();
  file.labels.shrink_to_fit();
}
