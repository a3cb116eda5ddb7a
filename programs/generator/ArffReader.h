#pragma once

#include <string>

#include "PointFile.h"

// An ARFF file: '%' comment lines, @relation, @attribute and @data declarations with
// keywords in any case, names that may be quoted, and comma-separated data rows. Numeric
// attributes (numeric, real, integer) become the columns; nominal, string and date
// attributes are skipped. Sparse rows, relational attributes and missing values ('?') in a
// numeric attribute are refused.
class ArffReader {
 public:
  static PointFile read(const std::string& fileName);
};
