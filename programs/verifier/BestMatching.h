#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ContingencyTable.h"

// The one-to-one matching of real clusters (rows) to compared clusters (columns) that
// holds the most weight, found exactly by the Hungarian method with shortest augmenting
// paths. Rows and columns without weight take no part, and the clusters joined by cells
// with weight fall into parts that are matched one by one: a part of r rows and c columns,
// r <= c (transposed otherwise), takes O(r^2 c) time and r c weights of memory, so two
// clusterings that mostly agree are matched in time by their non-empty cells. Every cell
// must be at least 0.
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
