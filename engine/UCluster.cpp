/*
 * Tests membership without scanning the whole list.
 */
#include "UCluster.h"

#include <algorithm>

bool UCluster::contains(uint32_t sampleId) const {
  const auto at = std::lower_bound(members.begin(), members.end(), sampleId);
  // Seeking 5 in {3, 7} stops at 7: not a member.
  return at != members.end() && !(sampleId < *at);
}
