/*
 * Keeps one position per ascending member list, stepping it forward as ids grow, or placing it by
 * binary search when a walk starts partway.
 */
#include "MemberCursor.h"

#include <algorithm>

MemberCursor::MemberCursor(const std::vector<UCluster>& clusters)
    : clusters(clusters), positions(clusters.size(), 0) {}

uint32_t MemberCursor::clusterOf(uint32_t sampleId) {
  if (asked && sampleId < lastId) std::fill(positions.begin(), positions.end(), 0);
  asked = true;
  lastId = sampleId;
  for (size_t j = 0; j < clusters.size(); ++j) {
    const std::vector<uint32_t>& members = clusters[j].getMembers();
    size_t& at = positions[j];
    while (at < members.size() && members[at] < sampleId) ++at;
    // Lists after the match keep cursors that lag behind; they catch up on a later question.
    if (at < members.size() && members[at] == sampleId) return static_cast<uint32_t>(j);
  }
  return static_cast<uint32_t>(clusters.size());
}

void MemberCursor::startAt(uint32_t sampleId) {
  for (size_t j = 0; j < clusters.size(); ++j) {
    const std::vector<uint32_t>& members = clusters[j].getMembers();
    positions[j] = static_cast<size_t>(std::lower_bound(members.begin(), members.end(), sampleId) -
                                       members.begin());
  }
  // Without this, a later smaller id would not send the cursors back.
  asked = true;
  lastId = sampleId;
}
