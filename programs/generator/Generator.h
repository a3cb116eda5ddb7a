#pragma once

#include <iosfwd>

#include "GeneratorOptions.h"

// One run of ravlek-gen: gets the exact points, writes NAME.data, NAME.real and NAME.rand
// into the output directory and, when asked, NAME.labels, rundm.ini and k beside them; or,
// with --convert, the input table as the one dataset NAME.data.
class Generator {
 public:
  explicit Generator(GeneratorOptions options) : options(std::move(options)) {}

  // Notes (a counts row, columns and rows skipped) go to `notes` as lines of their own. Bad input
  // is a Failure with status 2, an output file that cannot be written one with status 3.
  void run(std::ostream& notes);

 private:
  void convert(std::ostream& notes);

  GeneratorOptions options;
};
