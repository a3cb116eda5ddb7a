/*
 * Serves pairwise distances from a lower triangle filled in the constructor, or by calling the
 * distance function when the triangle exceeds the memory limit or its allocation fails. Threads
 * claim blocks of rows from a shared counter and write disjoint ranges, so filling takes no lock.
 */
#include "DistanceRows.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "ThreadTeam.h"

DistanceRows::DistanceRows(uint32_t count, Distance distance, uint64_t tableBytes, ThreadTeam& team)
    : count(count), distance(std::move(distance)) {
  if (count >= 2 && tableBytesFor(count) <= tableBytes) fillTable(team);
}

uint64_t DistanceRows::tableBytesFor(uint32_t count) {
  return uint64_t{count} * (count == 0 ? 0 : count - 1) / 2 * sizeof(double);
}

// The table comes from aligned_alloc, so it must go back through free, not delete[].
void DistanceRows::Release::operator()(double* table) const {
  std::free(table);
}

void DistanceRows::fillTable(ThreadTeam& team) {
  constexpr size_t largePage = size_t{1} << 21;
  // Rounded up because aligned_alloc wants a multiple of the alignment: 1000 items need 3996000
  // bytes and get 4194304.
  const size_t bytes = (offsetOf(count) * sizeof(double) + largePage - 1) / largePage * largePage;
  lower.reset(static_cast<double*>(std::aligned_alloc(largePage, bytes)));
  if (!lower) return;  // computed when needed instead
#ifdef MADV_HUGEPAGE
  ::madvise(lower.get(), bytes, MADV_HUGEPAGE);  // a hint: refused, nothing changes
#endif
  // Row 0 has no entries below the diagonal.
  std::atomic<uint32_t> next{1};
  team.run([&](uint32_t) {
    // Rows from the longest down would balance better; rows in small blocks do well enough.
    constexpr uint32_t block = 16;
    for (uint32_t from; (from = next.fetch_add(block)) < count;) {
      const uint32_t to = std::min(count, from + block);
      for (uint32_t i = from; i < to; ++i) {
        double* out = lower.get() + offsetOf(i);
        for (uint32_t j = 0; j < i; ++j) out[j] = distance(i, j);
      }
    }
  });
  // Set last, so lookups never read a partly filled table.
  tabled = true;
}

double DistanceRows::at(uint32_t i, uint32_t j) const {
  if (i == j) return 0.0;
  if (!tabled) return distance(i, j);
  return i > j ? lower[offsetOf(i) + j] : lower[offsetOf(j) + i];
}

void DistanceRows::row(uint32_t i, double* out) const {
  if (!tabled) {
    for (uint32_t j = 0; j < count; ++j) out[j] = j == i ? 0.0 : distance(i, j);
    return;
  }
  const double* own = lower.get() + offsetOf(i);
  for (uint32_t j = 0; j < i; ++j) out[j] = own[j];
  out[i] = 0.0;
  // Past the diagonal the value sits in row j: for i = 1, j = 3 it is lower[3 + 1].
  for (uint32_t j = i + 1; j < count; ++j) out[j] = lower[offsetOf(j) + i];
}
