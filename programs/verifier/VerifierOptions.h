#pragma once

#include <optional>

#include "ResultNames.h"

// What kestrum is asked to do; the defaults are its behaviour without arguments.
struct VerifierOptions {
  // The test, real and rand result files; none: the ones the run list runv.ini names.
  std::optional<ResultNames> resultFiles;
  // Also the best-match share, the adjusted Rand index and the normalised mutual
  // information of the test and of the rand clustering.
  bool measures = false;
};
