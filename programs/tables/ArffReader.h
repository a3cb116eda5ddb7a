#pragma once

#include <string>

#include "ColumnChoice.h"
#include "PointFile.h"

// An ARFF file: '%' comment lines, @relation, @attribute and @data declarations with
// keywords in any case, names that may be quoted, and comma-separated data rows. Numeric
// attributes (numeric, real, integer) become the columns; nominal, string and date
// attributes are skipped unless chosen as the label column. Sparse rows, relational attributes and
// missing values ('?') in a numeric attribute are refused unless incomplete rows are skipped. Any
// attribute can be the label column.
class ArffReader {
 public:
  static PointFile read(const std::string& fileName, const ColumnChoice& choice = {});
};
