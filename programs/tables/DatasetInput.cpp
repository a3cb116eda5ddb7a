#include "DatasetInput.h"

#include <unistd.h>

#include <fstream>
#include <ostream>
#include <sstream>

#include "FieldSplitter.h"
#include "ReaderEnvironment.h"
#include "TableDataset.h"
#include "TableRecordLoad.h"
#include "ThreadBudget.h"
#include "ThreadTeam.h"

namespace {

void noteLeftOut(const std::vector<std::string>& skipped, uint64_t incompleteRows,
                 const char* program, const std::string& name, std::ostream& notes) {
  if (!skipped.empty()) {
    notes << program << ": note: skipped " << skipped.size()
          << (skipped.size() == 1 ? " column" : " columns") << " without numbers:";
    for (size_t c = 0; c < skipped.size(); ++c) {
      notes << (c == 0 ? " '" : ", '") << printable(skipped[c]) << "'";
    }
    notes << ": " << name << std::endl;
  }
  if (const uint64_t rows = incompleteRows; rows != 0) {
    notes << program << ": note: skipped " << rows << (rows == 1 ? " row" : " rows")
          << " with a missing value: " << name << std::endl;
  }
}

// A dataset file begins with a line of two whole numbers, its object count and dimension,
// which a table of coordinates with a header, or of more than two columns, never does.
bool startsLikeDataset(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("\xEF\xBB\xBF")) return false;
    std::istringstream items(line);
    std::string first, second, third;
    if (!(items >> first)) continue;
    const auto whole = [](const std::string& item) {
      return !item.empty() && item.find_first_not_of("0123456789") == std::string::npos;
    };
    return (items >> second) && !(items >> third) && whole(first) && whole(second);
  }
  return false;
}

// The memory the reader's records may take; a setting it would refuse leaves the table to
// the text, so that the reader refuses it where it always has.
std::optional<uint64_t> recordMemory() {
  try {
    return readerSettingsFromEnvironment().recordMemory;
  } catch (const Failure&) {
    return std::nullopt;
  }
}

}  // namespace

DatasetInput::DatasetInput(const std::string& name, const TableReading& reading,
                           const char* program, std::ostream& notes, Dash dash, uint32_t threads)
    : shownName(name), path(name) {
  if (isDash(name) && dash == Dash::standardInput) {
    shownName = standardInputName;
    copiedInput = std::make_unique<SpooledDataset>();
    copiedInput->copyFrom(STDIN_FILENO, shownName);
    copiedInput->finish();
    path = copiedInput->getPath();
  }
  TableFormat format = reading.formatFor(name);
  // Left to tell, a file in the dataset format stays one, whatever its name.
  if (format == TableFormat::automatic && !reading.asksForTable() && startsLikeDataset(path)) {
    format = TableFormat::dataset;
  }
  if (format == TableFormat::dataset) {
    if (reading.asksForTable()) {
      throw Failure(Failure::badInput,
                    "--object-column, --weight-column, --columns, --scale and --skip-incomplete "
                    "are for tables: add --format points or --format samples",
                    shownName);
    }
    return;
  }
  try {
    // The copy is temporary, so a bad row may be found while it is written, which spares
    // a pass over the table.
    // The table is read on threads of its own: the run's team comes with the run.
    ThreadTeam team(budgetThreads(threads));
    const std::optional<uint64_t> memory = recordMemory();
    if (memory) {
      if (std::optional<TableRecordLoad::Loaded> loaded =
              TableRecordLoad::load(path, reading, format, *memory, threads, team)) {
        noteLeftOut(loaded->skippedColumns, 0, program, shownName, notes);
        records = std::move(loaded->records);
        objectNames = std::move(loaded->objectNames);
        columnNames = std::move(loaded->columnNames);
        tableRead = true;
        return;
      }
    }
    TableDataset dataset = TableDataset::read(path, reading, format, shownName,
                                              TableDataset::RowChecks::inWrite, threads, &team);
    // The notes come where they came when read() checked the rows: before the copy is
    // begun, and only for a table without a bad row.
    const bool checkedLater = dataset.checksDeferred();
    const auto note = [&] {
      noteLeftOut(dataset.getSkippedColumns(), dataset.getIncompleteRows(), program, shownName,
                  notes);
    };
    if (!checkedLater) note();
    try {
      if (memory) records = dataset.records(*memory, threads, &team);
      if (!records) {
        table = std::make_unique<SpooledDataset>();
        dataset.write([&](std::string_view text) { table->put(text); });
        table->finish();
      }
    } catch (const Failure& failure) {
      if (checkedLater && failure.getStatus() == Failure::cannotWrite) note();
      throw;
    }
    if (checkedLater) note();
    objectNames = dataset.getObjectNames();
    columnNames = dataset.getColumnNames();
  } catch (const Failure& failure) {
    throw renamed(failure);
  }
  tableRead = true;
  if (table) path = table->getPath();
}

Failure DatasetInput::renamed(const Failure& failure) const {
  if (!copiedInput) return failure;
  std::string location = failure.getLocation();
  const std::string& spooled = copiedInput->getPath();
  if (location.starts_with(spooled)) location = shownName + location.substr(spooled.size());
  return Failure(failure.getStatus(), failure.getProblem(), location);
}
