#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ContingencyTable.h"

// The one-to-one matching of real clusters (rows) to compared clusters (columns) that
// holds the most weight, found exactly by the Hungarian method with shortest augmenting
// paths: O(r^2 c) for r rows and c columns that hold any weight, r <= c (the table is
// transposed otherwise). Rows and columns without weight take no part; every cell must be
// at least 0.
class BestMatching {
 public:
  explicit BestMatching(const ContingencyTable& table);
  ~BestMatching();

  // The matched (row, column) pairs, by ascending row.
  const std::vector<std::pair<uint32_t, uint32_t>>& pairs() const { return matched; }
  // The sum of the matched cells, added by ascending row.
  double getWeight() const { return matchedWeight; }

 private:
  std::vector<std::pair<uint32_t, uint32_t>> matched;
  double matchedWeight = 0;
};
