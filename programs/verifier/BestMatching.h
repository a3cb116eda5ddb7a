#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ContingencyTable.h"

// The one-to-one matching of real clusters (rows) to compared clusters (columns) that
// holds the most weight, found exactly by the Hungarian method with shortest augmenting
// paths over the cells with weight only, each row in ascending order added by a search
// that stops at the first free column it reaches. Rows and columns without weight take no
// part; every cell must be at least 0. Memory grows with the cells with weight and the
// clusters; time with the cells each search reaches, which for two clusterings that
// mostly agree is a few per row.
class BestMatching {
 public:
  explicit BestMatching(const ContingencyTable& table);
  ~BestMatching();

  // The matched (row, column) pairs of weight above 0, by ascending row.
  const std::vector<std::pair<uint32_t, uint32_t>>& pairs() const { return matched; }
  // The sum of the matched cells, added by ascending row.
  double getWeight() const { return matchedWeight; }

 private:
  std::vector<std::pair<uint32_t, uint32_t>> matched;
  double matchedWeight = 0;
};
