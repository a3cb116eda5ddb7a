#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Failure.h"
#include "RecordStore.h"
#include "SpooledDataset.h"
#include "TableReading.h"

// The input of a clustering program as the dataset reader opens it. A dataset file is
// read where it is. A table is read straight into the records the reader holds
// (TableDataset.h) while they fit under its record memory (RAVLEK_MEMORY_CAP); a larger
// one is turned into a dataset in a temporary file, which the reader reads as any other. "-" is
// standard input, copied to a temporary file first so that every pass can read it again, then read
// as a dataset or a table; a file named - is "./-".
class DatasetInput {
 public:
  static constexpr const char* standardInputName = "standard input";

  // Whether "-" stands for standard input: for a name given on the command line, not for
  // one read from a file such as rundm.ini, where it has always been a file's name.
  enum class Dash { standardInput, fileName };

  // Notes about the table (columns or rows left out) go to `notes` under `program`.
  // A table is read on `threads` threads, 0 for as many as its size gives work for (the
  // run's --threads: ThreadBudget.h).
  DatasetInput(const std::string& name, const TableReading& reading, const char* program,
               std::ostream& notes, Dash dash = Dash::standardInput, uint32_t threads = 0);

  static bool isDash(const std::string& name) { return name == "-"; }

  // What the dataset reader opens.
  const std::string& getPath() const { return path; }
  // The objects of a table read into records, for a reader on getPath() that holds them
  // (UData's reader of records); nullopt for a dataset, a table that did not fit, and
  // once taken.
  std::optional<RecordStore> takeRecords() { return std::exchange(records, std::nullopt); }
  // How messages name the input: the name given, or "standard input".
  const std::string& getShownName() const { return shownName; }
  bool isTable() const { return tableRead; }
  // The table's object column, one value per object; empty: the objects' ids.
  const std::vector<std::string>& getObjectNames() const { return objectNames; }
  // The table's names of the coordinates; empty: none (a dataset, or a table without a
  // header row).
  const std::vector<std::string>& getColumnNames() const { return columnNames; }

  // A failure met while reading getPath(), told with the input named as the user named it.
  Failure renamed(const Failure& failure) const;

 private:
  std::string shownName;
  std::string path;
  std::unique_ptr<SpooledDataset> copiedInput;
  std::unique_ptr<SpooledDataset> table;
  std::optional<RecordStore> records;
  bool tableRead = false;
  std::vector<std::string> objectNames;
  std::vector<std::string> columnNames;
};
