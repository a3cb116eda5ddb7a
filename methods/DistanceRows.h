#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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
  // The distances of items first .. first + count - 1 to every item, item by item:
  // visit(j, d) with d[r] = d(first + r, j), for j from 0 up; `scratch` holds count
  // values. From the table, d points into it wherever the distances lie side by side
  // there (row j, for every later j), so nothing is copied.
  template <class Visit>
  void visitBlock(uint32_t first, uint32_t count, double* scratch, Visit visit) const;
  double at(uint32_t i, uint32_t j) const;

  // The bytes a table of n items takes.
  static uint64_t tableBytesFor(uint32_t count);

 private:
  static uint64_t offsetOf(uint32_t i) { return uint64_t{i} * (i - 1) / 2; }
  void fillTable(ThreadTeam& team);

  uint32_t count;
  Distance distance;
  bool tabled = false;
  // Row i holds d(i, j) for j < i; in memory that the system may map in large pages, as
  // every pass reads all of it.
  struct Release {
    void operator()(double* table) const;
  };
  std::unique_ptr<double[], Release> lower;
};

template <class Visit>
void DistanceRows::visitBlock(uint32_t first, uint32_t rowCount, double* scratch,
                              Visit visit) const {
  const uint32_t last = first + rowCount;  // one past
  if (!tabled) {
    for (uint32_t j = 0; j < count; ++j) {
      for (uint32_t r = 0; r < rowCount; ++r) {
        scratch[r] = first + r == j ? 0.0 : distance(first + r, j);
      }
      visit(j, static_cast<const double*>(scratch));
    }
    return;
  }
  const double* table = lower.get();
  for (uint32_t j = 0; j < first; ++j) {
    for (uint32_t r = 0; r < rowCount; ++r) scratch[r] = table[offsetOf(first + r) + j];
    visit(j, static_cast<const double*>(scratch));
  }
  for (uint32_t j = first; j < last && j < count; ++j) {
    for (uint32_t r = 0; r < rowCount; ++r) scratch[r] = at(first + r, j);
    visit(j, static_cast<const double*>(scratch));
  }
  for (uint32_t j = last; j < count; ++j) visit(j, table + offsetOf(j) + first);
}
