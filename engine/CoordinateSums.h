#pragma once

#include <cstdint>
#include <cstring>

#include "RecordStore.h"

// The one way this engine adds samples' coordinates into a cluster's running sums: one
// sample after the other, each coordinate a single-precision addition onto the one before,
// so that the sums are the same bits whichever pass schedule forms them.
namespace coordinatesums {
// The running coordinate sums of one cluster in a dimension known at compile time, held in
// vector registers for a whole stretch of samples. Lane l of an add is the single-precision
// addition of coordinate l, the very operation a scalar add does, so the sums are the same
// bits. Held as an array of floats, the compiler kept the sums in memory, and every add
// waited for the store of the one before (about three times as long as the add).
template <uint32_t fixed>
class RunningSums {
 public:
  explicit RunningSums(const float* from) {
    for (uint32_t v = 0; v < vectors; ++v) lanes[v] = load(from, v);
  }
  void add(const float* x) {
    for (uint32_t v = 0; v < vectors; ++v) lanes[v] = lanes[v] + load(x, v);
  }
  void addSamples(const float* x, uint64_t count) {
    for (uint64_t s = 0; s < count; ++s, x += fixed) add(x);
  }
  void store(float* to) const {
    for (uint32_t v = 0; v < vectors; ++v) {
      for (uint32_t l = 0; l < width(v); ++l) to[4 * v + l] = lanes[v][l];
    }
  }

 private:
  using Lanes = float __attribute__((vector_size(16)));
  static constexpr uint32_t vectors = (fixed + 3) / 4;
  static constexpr uint32_t width(uint32_t v) { return v + 1 < vectors ? 4 : fixed - 4 * v; }
  // The lanes past the dimension stay 0 and are never stored.
  static Lanes load(const float* x, uint32_t v) {
    if constexpr (fixed % 4 == 0) {
      Lanes lanes;
      std::memcpy(&lanes, x + 4 * v, sizeof(lanes));
      return lanes;
    } else {
      Lanes lanes{};
      for (uint32_t l = 0; l < width(v); ++l) lanes[l] = x[4 * v + l];
      return lanes;
    }
  }
  Lanes lanes[vectors];
};

inline void addSamples(float* sum, uint32_t dimension, const float* x, uint64_t count) {
  for (uint64_t s = 0; s < count; ++s, x += dimension) {
    for (uint32_t l = 0; l < dimension; ++l) sum[l] = sum[l] + x[l];
  }
}

// sum += `count` samples that lie one after the other, one sample after the other.
inline void addStretch(float* sum, uint32_t dimension, const float* x, uint64_t count) {
  const auto inRegisters = [&]<uint32_t fixed>() {
    RunningSums<fixed> running(sum);
    running.addSamples(x, count);
    running.store(sum);
  };
  switch (dimension) {
    case 1:
      return inRegisters.template operator()<1>();
    case 2:
      return inRegisters.template operator()<2>();
    case 3:
      return inRegisters.template operator()<3>();
    case 4:
      return inRegisters.template operator()<4>();
    case 5:
      return inRegisters.template operator()<5>();
    case 6:
      return inRegisters.template operator()<6>();
    case 7:
      return inRegisters.template operator()<7>();
    case 8:
      return inRegisters.template operator()<8>();
    default:
      return addSamples(sum, dimension, x, count);
  }
}

// Adds the samples of the units [member, end) to sum, one after the other, the running
// sums held in registers for the whole stretch; returns how many. Members that follow each
// other in the file are added as one run of samples.
template <bool bySample, uint32_t fixed>
inline uint64_t addUnitsFixed(float* sum, const RecordStore& store, const uint64_t* member,
                              const uint64_t* end) {
  RunningSums<fixed> running(sum);
  uint64_t count = 0;
  // The members lie scattered over the records: ask for a few members ahead.
  constexpr ptrdiff_t ahead = 8;
  const auto firstSample = [&](uint64_t unit) {
    return bySample ? unit : store.firstSampleOf(static_cast<uint32_t>(unit));
  };
  while (member != end) {
    const uint64_t runStart = *member;
    uint64_t runEnd = runStart + 1;
    for (++member; member != end && *member == runEnd; ++member) ++runEnd;
    if (end - member > ahead) {
      const uint64_t later = member[ahead];
      const char* from = reinterpret_cast<const char*>(store.sampleCoordinates(firstSample(later)));
      const char* to =
          reinterpret_cast<const char*>(store.sampleCoordinates(firstSample(later + 1)));
      for (const char* line = from; line < to; line += 64) __builtin_prefetch(line);
    }
    const uint64_t first = firstSample(runStart);
    const uint64_t samples = firstSample(runEnd) - first;
    running.addSamples(store.sampleCoordinates(first), samples);
    count += samples;
  }
  running.store(sum);
  return count;
}

template <bool bySample>
inline uint64_t addUnits(float* sum, uint32_t dimension, const RecordStore& store,
                         const uint64_t* member, const uint64_t* end) {
  switch (dimension) {
    case 1:
      return addUnitsFixed<bySample, 1>(sum, store, member, end);
    case 2:
      return addUnitsFixed<bySample, 2>(sum, store, member, end);
    case 3:
      return addUnitsFixed<bySample, 3>(sum, store, member, end);
    case 4:
      return addUnitsFixed<bySample, 4>(sum, store, member, end);
    case 5:
      return addUnitsFixed<bySample, 5>(sum, store, member, end);
    case 6:
      return addUnitsFixed<bySample, 6>(sum, store, member, end);
    case 7:
      return addUnitsFixed<bySample, 7>(sum, store, member, end);
    case 8:
      return addUnitsFixed<bySample, 8>(sum, store, member, end);
    default:
      break;
  }
  uint64_t count = 0;
  for (; member != end; ++member) {
    uint64_t first = *member;
    uint64_t samples = 1;
    if constexpr (!bySample) {
      const uint32_t object = static_cast<uint32_t>(*member);
      first = store.firstSampleOf(object);
      samples = store.firstSampleOf(object + 1) - first;
    }
    addSamples(sum, dimension, store.sampleCoordinates(first), samples);
    count += samples;
  }
  return count;
}
}  // namespace coordinatesums
