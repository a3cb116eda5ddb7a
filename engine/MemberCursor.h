#pragma once

#include <cstdint>
#include <vector>

#include "UCluster.h"

// Finds the cluster of each sample of a finished run while the result file walks the
// dataset. A binary search in every cluster's member list costs k searches per sample; the
// lists are ascending (the reader's sample ids increase over the file) and the writer asks
// for the ids in that same order, so one cursor per list, moved forward only, answers the
// same in k comparisons.
class MemberCursor {
 public:
  explicit MemberCursor(const std::vector<UCluster>& clusters);

  // The first cluster whose members hold the id, or the number of clusters when none
  // does: what a search of every list gives. An id below the one asked before starts the
  // cursors over, so the answer stays right for any order of questions.
  uint32_t clusterOf(uint32_t sampleId);

 private:
  const std::vector<UCluster>& clusters;
  std::vector<size_t> positions;
  bool asked = false;
  uint32_t lastId = 0;
};
