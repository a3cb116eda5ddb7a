#pragma once

#include <cstdint>
#include <vector>

#include "UTuple.h"

// One cluster of a run: its centroid, the ids of the samples assigned to it in the current
// pass (in the order of assignment) and the summed distance charged for those assignments.
class UCluster {
 public:
  UCluster() = default;
  UCluster(const UCluster&) = default;
  UCluster& operator=(const UCluster&) = default;

  uint32_t getMemberCount() const { return static_cast<uint32_t>(members.size()); }
  const std::vector<uint32_t>& getMembers() const { return members; }
  // Binary search: right when the members are in ascending order, which they are when the
  // dataset lists its sample ids in ascending order.
  bool contains(uint32_t sampleId) const;
  void addMember(uint32_t sampleId) { members.push_back(sampleId); }
  // Keeps the list's storage, so that later passes append without allocating.
  void clearMembers() { members.clear(); }
  // Empties the list and gives its storage back, for a cluster whose members nobody will
  // read again.
  void releaseMembers() { std::vector<uint32_t>().swap(members); }

  double getCost() const { return cost; }
  void setCost(double value) { cost = value; }
  void addCost(double value) { cost = cost + value; }

  UTuple& getCentroid() { return centroid; }
  const UTuple& getCentroid() const { return centroid; }
  // Takes the tuple's id and probability along with its coordinates.
  void setCentroid(const UTuple& tuple) { centroid = tuple; }

 private:
  std::vector<uint32_t> members;
  UTuple centroid;
  double cost = 0.0;
};
