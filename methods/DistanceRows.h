#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class ThreadTeam;

// The pairwise distances of n items, read a row at a time: computed on demand, or taken
// from a table of the lower triangle made once when it fits the memory it may take. Both
// give the same values bit for bit, so a result never depends on which one serves it.
class DistanceRows {
 public:
  using Distance = std::function<double(uint32_t, uint32_t)>;

  // `distance` must be symmetric and safe to call on several threads at once. The table is
  // made, on the team's threads, when its n (n - 1) / 2 doubles take at most `tableBytes`.
  DistanceRows(uint32_t count, Distance distance, uint64_t tableBytes, ThreadTeam& team);

  uint32_t size() const { return count; }
  bool isTabled() const { return tabled; }
  // out[j] = d(i, j) for every j; safe on several threads at once.
  void row(uint32_t i, double* out) const;
  double at(uint32_t i, uint32_t j) const;

  // The bytes a table of n items takes.
  static uint64_t tableBytesFor(uint32_t count);

 private:
  static uint64_t offsetOf(uint32_t i) { return uint64_t{i} * (i - 1) / 2; }
  void fillTable(ThreadTeam& team);

  uint32_t count;
  Distance distance;
  bool tabled = false;
  // Row i holds d(i, j) for j < i.
  std::vector<double> lower;
};
