#include "DensityClustering.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numeric>

#include "ThreadTeam.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t mostGridAxes = 3;
// Keeps a pair whose bound rounding would put just beyond reach among the candidates.
constexpr double boundMargin = 1e-9;

using CellKey = std::array<int64_t, mostGridAxes>;

struct GridEntry {
  CellKey cell;
  uint32_t object;
  bool operator<(const GridEntry& other) const {
    return cell != other.cell ? cell < other.cell : object < other.object;
  }
};

// The coordinates of widest spread of the expected points, at most three, widest first
// (ties to the lower coordinate).
std::vector<uint32_t> gridAxes(const UncertainObjects& objects) {
  const uint32_t dimension = objects.getDimension();
  std::vector<double> low(dimension, INFINITY), high(dimension, -INFINITY);
  for (uint32_t i = 0; i < objects.size(); ++i) {
    const double* x = objects.expectedPoint(i);
    for (uint32_t l = 0; l < dimension; ++l) {
      low[l] = std::min(low[l], x[l]);
      high[l] = std::max(high[l], x[l]);
    }
  }
  std::vector<uint32_t> axes(dimension);
  std::iota(axes.begin(), axes.end(), 0);
  std::stable_sort(axes.begin(), axes.end(),
                   [&](uint32_t a, uint32_t b) { return high[a] - low[a] > high[b] - low[b]; });
  axes.resize(std::min(dimension, mostGridAxes));
  return axes;
}

// The objects sorted by their cell; a cell's objects are one run of that order.
class Grid {
 public:
  Grid(const UncertainObjects& objects, double width) : objects(objects), width(width) {
    axes = gridAxes(objects);
    entries.reserve(objects.size());
    for (uint32_t i = 0; i < objects.size(); ++i) entries.push_back({cellOf(i), i});
    std::sort(entries.begin(), entries.end());
  }

  // The objects in cell order: order[i] is the object at place i.
  std::vector<uint32_t> order() const {
    std::vector<uint32_t> objectsInOrder;
    objectsInOrder.reserve(entries.size());
    for (const GridEntry& entry : entries) objectsInOrder.push_back(entry.object);
    return objectsInOrder;
  }
  uint32_t placeCount() const { return static_cast<uint32_t>(entries.size()); }

  // The places (in cell order) of the objects in the cells next to that of the object at
  // `place` and in it, as runs [from, to).
  void runsAround(uint32_t place, std::vector<std::pair<uint32_t, uint32_t>>& runs) const {
    runs.clear();
    const CellKey own = entries[place].cell;
    uint32_t combinations = 1;
    for (size_t a = 0; a < axes.size(); ++a) combinations *= 3;
    for (uint32_t c = 0; c < combinations; ++c) {
      CellKey cell = own;
      uint32_t rest = c;
      for (size_t a = 0; a < axes.size(); ++a) {
        cell[a] = cell[a] + static_cast<int64_t>(rest % 3) - 1;
        rest /= 3;
      }
      const auto first = std::lower_bound(entries.begin(), entries.end(), GridEntry{cell, 0});
      const auto last = std::lower_bound(first, entries.end(), GridEntry{cell, UINT32_MAX});
      if (first != last) {
        runs.push_back({static_cast<uint32_t>(first - entries.begin()),
                        static_cast<uint32_t>(last - entries.begin())});
      }
    }
  }

 private:
  CellKey cellOf(uint32_t object) const {
    CellKey cell{};
    const double* x = objects.expectedPoint(object);
    for (size_t a = 0; a < axes.size(); ++a) {
      // Far-off values share the outermost cells, which keeps them correct, if slower.
      const double index = std::floor(x[axes[a]] / width);
      cell[a] = static_cast<int64_t>(std::clamp(index, -0x1p60, 0x1p60));
    }
    return cell;
  }

  const UncertainObjects& objects;
  double width;
  std::vector<uint32_t> axes;
  std::vector<GridEntry> entries;
};

// Each object's bounding box (the least and largest of each coordinate over its samples),
// and per sample the weight of it and the samples after it in its object: the mass a sum
// over the object has still to add.
//
// Alongside, each object's samples in double by coordinate: coordinate l of its sample t
// at columns[first * dimension + l * samples + t] (first: its first sample), so that the
// distances of one point to all of an object's samples are computed side by side; the
// values are the samples' own, converted exactly.
struct ObjectBounds {
  std::vector<double> low, high;  // object x dimension
  std::vector<double> weightFrom;
  std::vector<double> columns;
  bool weightsNonNegative = true;

  explicit ObjectBounds(const UncertainObjects& objects) {
    const uint32_t dimension = objects.getDimension();
    low.assign(size_t{objects.size()} * dimension, INFINITY);
    high.assign(size_t{objects.size()} * dimension, -INFINITY);
    weightFrom.resize(objects.sampleCount());
    columns.resize(objects.sampleCount() * dimension);
    for (uint32_t i = 0; i < objects.size(); ++i) {
      double* lowest = low.data() + size_t{i} * dimension;
      double* highest = high.data() + size_t{i} * dimension;
      const uint64_t first = objects.firstSampleOf(i);
      const uint32_t samples = objects.samplesOf(i);
      double mass = 0.0;
      for (uint64_t s = first + samples; s-- > first;) {
        const float* x = objects.sample(s);
        for (uint32_t l = 0; l < dimension; ++l) {
          lowest[l] = std::min(lowest[l], static_cast<double>(x[l]));
          highest[l] = std::max(highest[l], static_cast<double>(x[l]));
          columns[first * dimension + size_t{l} * samples + (s - first)] = x[l];
        }
        weightsNonNegative = weightsNonNegative && objects.weight(s) >= 0.0;
        mass = mass + objects.weight(s);
        weightFrom[s] = mass;
      }
    }
  }
};

// The weight of the sample pairs of a and b within epsilon of each other; a's samples are
// the outer loop, so the caller puts first the object that comes first in the dataset,
// and the value is the same bit for bit in both directions.
// What a sample of a tells of b's samples at once: none within epsilon when it lies further
// than epsilon from b's box or than epsilon plus b's radius from b's expected point, all
// of them when it lies within epsilon minus that radius. `tolerance` keeps these tests
// clear of the rounding of the expected points, boxes, radii and distances, so that a
// sample they decide would have been decided alike pair by pair, and the sum is the same
// bit for bit.
struct SampleReach {
  double epsilon;
  double squaredEpsilon;
  double tolerance;
  double squaredFar;  // (epsilon + tolerance) squared
};

double distanceToExpectedPoint(const UncertainObjects& objects, const float* x, uint32_t object) {
  const double* centre = objects.expectedPoint(object);
  double squared = 0.0;
  for (uint32_t l = 0; l < objects.getDimension(); ++l) {
    const double d = static_cast<double>(x[l]) - centre[l];
    squared = squared + d * d;
  }
  return std::sqrt(squared);
}

// The squared distance between two boxes (0 where they overlap).
double squaredBoxGap(const double* lowA, const double* highA, const double* lowB,
                     const double* highB, uint32_t dimension) {
  double squared = 0.0;
  for (uint32_t l = 0; l < dimension; ++l) {
    const double gap = std::max({0.0, lowB[l] - highA[l], lowA[l] - highB[l]});
    squared = squared + gap * gap;
  }
  return squared;
}

// How a neighbour probability is wanted: whole, or only whether it reaches the threshold.
// In the second case the sum stops as soon as that is settled: its terms are not negative,
// so a partial sum at the threshold stays there, and one that cannot reach it with all
// the weight still to come (raised well past the rounding of the sum) never will; the
// value returned is then on the same side of the threshold as the whole sum. The weight
// still to come counts of the other object only its samples near this one's box, which
// in a dense set settles most pairs before their first sample.
struct SumStop {
  bool early = false;
  double threshold = 0.0;
};

// The weight of the samples of `object` that lie within epsilon (and the tolerance) of the
// box of `other`, by the test the sum applies to each sample: only they can have a sample
// of `other` within epsilon. A bound, so summed in any order.
double weightNearBox(const UncertainObjects& objects, const ObjectBounds& bounds, uint32_t object,
                     uint32_t other, const SampleReach& reach) {
  const uint32_t dimension = objects.getDimension();
  const uint64_t first = objects.firstSampleOf(object);
  const uint32_t samples = objects.samplesOf(object);
  const double* column = bounds.columns.data() + first * dimension;
  const double* low = bounds.low.data() + size_t{other} * dimension;
  const double* high = bounds.high.data() + size_t{other} * dimension;
  double near = 0.0;
  uint32_t t = 0;
#if defined(__SSE2__)
  // Two samples at a time: the compiler leaves this loop one sample at a time, and it is
  // asked of every candidate pair of a core object.
  const __m128d zero = _mm_setzero_pd();
  const __m128d far = _mm_set1_pd(reach.squaredFar);
  for (; t + 2 <= samples; t += 2) {
    __m128d boxGap = zero;
    for (uint32_t l = 0; l < dimension; ++l) {
      const __m128d v = _mm_loadu_pd(column + size_t{l} * samples + t);
      const __m128d gap = _mm_max_pd(
          _mm_max_pd(_mm_sub_pd(_mm_set1_pd(low[l]), v), _mm_sub_pd(v, _mm_set1_pd(high[l]))),
          zero);
      boxGap = _mm_add_pd(boxGap, _mm_mul_pd(gap, gap));
    }
    const int within = _mm_movemask_pd(_mm_cmple_pd(boxGap, far));
    if (within & 1) near = near + objects.weight(first + t);
    if (within & 2) near = near + objects.weight(first + t + 1);
  }
#endif
  for (; t < samples; ++t) {
    double boxGap = 0.0;
    for (uint32_t l = 0; l < dimension; ++l) {
      const double v = column[size_t{l} * samples + t];
      const double gap = std::max(std::max(low[l] - v, v - high[l]), 0.0);
      boxGap = boxGap + gap * gap;
    }
    if (boxGap <= reach.squaredFar) near = near + objects.weight(first + t);
  }
  return near;
}

double neighbourProbability(const UncertainObjects& objects, const ObjectBounds& bounds, uint32_t a,
                            uint32_t b, const SampleReach& reach, SumStop stop) {
  const uint32_t dimension = objects.getDimension();
  const uint64_t firstA = objects.firstSampleOf(a);
  const uint64_t firstB = objects.firstSampleOf(b);
  const uint32_t samplesA = objects.samplesOf(a);
  const uint32_t samplesB = objects.samplesOf(b);
  const double* columnB = bounds.columns.data() + firstB * dimension;
  const double radiusB = objects.radius(b);
  const double* lowB = bounds.low.data() + size_t{b} * dimension;
  const double* highB = bounds.high.data() + size_t{b} * dimension;
  // Above the growth of a sum of this many terms by its rounding.
  const double rounding = 1.0 + 0x1p-50 * (samplesA + objects.samplesOf(b) + 4.0);
  // In an early stop, the weight a sample of a can still add is at most that of b's
  // samples near a's box: a sample pair within epsilon has its sample of b there.
  const double reachOfB =
      stop.early ? weightNearBox(objects, bounds, b, a, reach) : objects.weightSum(b);
  double total = 0.0;
  for (uint32_t s = 0; s < samplesA; ++s) {
    const float* x = objects.sample(firstA + s);
    if (stop.early) {
      if (total >= stop.threshold) return total;
      const double toCome = bounds.weightFrom[firstA + s] * reachOfB * rounding;
      if ((total + toCome) * rounding < stop.threshold) return total;
    }
    double boxGap = 0.0;
    for (uint32_t l = 0; l < dimension; ++l) {
      const double v = static_cast<double>(x[l]);
      const double gap = std::max(std::max(lowB[l] - v, v - highB[l]), 0.0);
      boxGap = boxGap + gap * gap;
    }
    if (boxGap > reach.squaredFar) continue;  // adds nothing
    if (radiusB > 0.0) {
      const double apart = distanceToExpectedPoint(objects, x, b);
      if (apart > reach.epsilon + radiusB + reach.tolerance) continue;  // adds nothing
      if (apart + radiusB + reach.tolerance <= reach.epsilon) {
        total = total + objects.weight(firstA + s) * objects.weightSum(b);
        continue;
      }
    }
    // The squared distances to b's samples side by side, each summed over the coordinates
    // in order; the weights of those within epsilon added in sample order.
    double inner = 0.0;
    uint32_t t = 0;
#if defined(__SSE2__)
    // Two of b's samples at a time, as the compiler does not; each lane does the scalar
    // operations of its sample in their order.
    const __m128d squaredEpsilon = _mm_set1_pd(reach.squaredEpsilon);
    for (; t + 2 <= samplesB; t += 2) {
      __m128d squared = _mm_setzero_pd();
      for (uint32_t l = 0; l < dimension; ++l) {
        const __m128d d = _mm_sub_pd(_mm_set1_pd(static_cast<double>(x[l])),
                                     _mm_loadu_pd(columnB + size_t{l} * samplesB + t));
        squared = _mm_add_pd(squared, _mm_mul_pd(d, d));
      }
      const int within = _mm_movemask_pd(_mm_cmple_pd(squared, squaredEpsilon));
      if (within & 1) inner = inner + objects.weight(firstB + t);
      if (within & 2) inner = inner + objects.weight(firstB + t + 1);
    }
#endif
    for (; t < samplesB; ++t) {
      double squared = 0.0;
      for (uint32_t l = 0; l < dimension; ++l) {
        const double d = static_cast<double>(x[l]) - columnB[size_t{l} * samplesB + t];
        squared = squared + d * d;
      }
      if (squared <= reach.squaredEpsilon) inner = inner + objects.weight(firstB + t);
    }
    total = total + objects.weight(firstA + s) * inner;
  }
  return total;
}

double squaredExpectedPointDistance(const UncertainObjects& objects, uint32_t a, uint32_t b) {
  const double* x = objects.expectedPoint(a);
  const double* y = objects.expectedPoint(b);
  double squared = 0.0;
  for (uint32_t l = 0; l < objects.getDimension(); ++l) {
    const double d = x[l] - y[l];
    squared = squared + d * d;
  }
  return squared;
}

// The probability that at least `least` of the events so far happen, kept up event by
// event as probabilityOfAtLeast computes it.
class AtLeastCount {
 public:
  void reset(uint32_t leastEvents) {
    least = leastEvents;
    count.assign(least + 1, 0.0);
    count[0] = 1.0;
  }
  void add(double p) {
    count[least] = count[least] + count[least - 1] * p;
    for (uint32_t c = least - 1; c > 0; --c) count[c] = count[c] * (1.0 - p) + count[c - 1] * p;
    count[0] = count[0] * (1.0 - p);
  }
  double atLeast() const { return count[least]; }

 private:
  uint32_t least = 1;
  std::vector<double> count;
};

// Per object: whether it is core, and its neighbours of probability at least the
// threshold when it is (only core objects grow a cluster).
struct Neighbourhoods {
  std::vector<uint8_t> core;
  std::vector<std::vector<uint32_t>> reachable;
  uint64_t pairsCompared = 0;
};

// The objects are visited, and their samples read, in the grid's cell order, so that the
// candidates of an object lie side by side in memory; every sum still runs in dataset
// order (the pair's object first in the dataset as the outer loop, the core count over the
// candidates sorted by their place in the dataset).
//
// An object is known to be core once the probabilities of some of its candidates alone
// make it so by a margin above the rounding of the count: adding events never lowers the
// probability of at least minPts of them, and the count of all of them in dataset order
// differs from that of any part by less than the margin. For the candidates after that
// point only whether they reach the threshold is wanted, and their sums stop early.
Neighbourhoods findNeighbourhoods(const UncertainObjects& dataset, const DensitySettings& settings,
                                  ThreadTeam& team, uint32_t teamSize) {
  const uint32_t n = dataset.size();
  double largestRadius = 0.0;
  for (uint32_t i = 0; i < n; ++i) largestRadius = std::max(largestRadius, dataset.radius(i));
  const Grid grid(dataset, (settings.epsilon + 2.0 * largestRadius) * (1.0 + boundMargin));
  const std::vector<uint32_t> original = grid.order();
  const UncertainObjects objects = dataset.reordered(original);
  const ObjectBounds bounds(objects);
  // Far above the rounding of a distance between coordinates of this size, far below any
  // distance that matters.
  const double tolerance = 0x1p-36 * (dataset.largestMagnitude() + settings.epsilon);
  const SampleReach sampleReach{settings.epsilon, settings.epsilon * settings.epsilon, tolerance,
                                (settings.epsilon + tolerance) * (settings.epsilon + tolerance)};
  const uint32_t dimension = objects.getDimension();
  // The object is its own neighbour for certain.
  const uint32_t others = settings.minPoints - 1;

  Neighbourhoods result;
  result.core.assign(n, 0);
  result.reachable.resize(n);
  std::vector<uint64_t> compared(teamSize, 0);
  std::atomic<uint32_t> next{0};
  team.run([&](uint32_t t) {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    std::vector<uint32_t> within, candidates, later;  // places
    std::vector<std::pair<uint32_t, double>> found;   // (object in the dataset, probability)
    std::vector<uint32_t> near;
    std::vector<double> probabilities;
    AtLeastCount atLeast;
    constexpr uint32_t block = 64;
    for (uint32_t from; (from = next.fetch_add(block)) < n;) {
      const uint32_t to = std::min(n, from + block);
      for (uint32_t a = from; a < to; ++a) {
        grid.runsAround(a, runs);
        // Branch-free passes: most objects of the cells around are beyond reach, in no
        // order a branch could foresee. First those within epsilon plus both radii of a's
        // expected point, then those whose box lies within epsilon of a's.
        uint32_t visited = 0;
        for (const auto& [first, last] : runs) visited += last - first;
        if (within.size() < visited) within.resize(visited);
        uint32_t kept = 0;
        for (const auto& [first, last] : runs) {
          for (uint32_t b = first; b < last; ++b) {
            const double reach =
                (settings.epsilon + objects.radius(a) + objects.radius(b)) * (1.0 + boundMargin);
            const double squaredApart = squaredExpectedPointDistance(objects, a, b);
            within[kept] = b;
            kept += static_cast<uint32_t>(squaredApart <= reach * reach) &
                    static_cast<uint32_t>(b != a);
          }
        }
        if (candidates.size() < kept) candidates.resize(kept);
        const double* lowA = bounds.low.data() + size_t{a} * dimension;
        const double* highA = bounds.high.data() + size_t{a} * dimension;
        uint32_t count = 0;
        for (uint32_t k = 0; k < kept; ++k) {
          const uint32_t b = within[k];
          const double* lowB = bounds.low.data() + size_t{b} * dimension;
          const double* highB = bounds.high.data() + size_t{b} * dimension;
          candidates[count] = b;
          // Else no sample pair within epsilon.
          count += static_cast<uint32_t>(squaredBoxGap(lowA, highA, lowB, highB, dimension) <=
                                         sampleReach.squaredFar);
        }
        compared[t] += count;
        // The count of the candidates' probabilities in any order is within this of the
        // count in dataset order.
        const double countMargin = 0x1p-49 * (static_cast<double>(count) + 8.0);
        bool sureCore = others == 0;
        if (!sureCore) {
          // The candidates within half their reach first, each part in cell order: the
          // likeliest neighbours make a core object sure after few of them, and the rest
          // need only the threshold test.
          if (later.size() < count) later.resize(count);
          uint32_t nearer = 0, further = 0;
          for (uint32_t k = 0; k < count; ++k) {
            const uint32_t b = candidates[k];
            const double reach = settings.epsilon + objects.radius(a) + objects.radius(b);
            const bool close = 4.0 * squaredExpectedPointDistance(objects, a, b) <= reach * reach;
            candidates[nearer] = b;
            later[further] = b;
            nearer += static_cast<uint32_t>(close);
            further += static_cast<uint32_t>(!close);
          }
          std::copy(later.begin(), later.begin() + further, candidates.begin() + nearer);
        }
        atLeast.reset(std::max(others, 1u));
        found.clear();
        near.clear();
        for (uint32_t k = 0; k < count; ++k) {
          const uint32_t b = candidates[k];
          const bool aFirst = original[a] < original[b];
          const uint32_t outer = aFirst ? a : b;
          const uint32_t inner = aFirst ? b : a;
          if (sureCore) {
            const SumStop stop{bounds.weightsNonNegative, settings.threshold};
            const double p = neighbourProbability(objects, bounds, outer, inner, sampleReach, stop);
            if (p >= settings.threshold) near.push_back(original[b]);
            continue;
          }
          const double p =
              neighbourProbability(objects, bounds, outer, inner, sampleReach, SumStop{});
          if (p <= 0.0) continue;
          found.push_back({original[b], p});
          atLeast.add(p);
          sureCore =
              bounds.weightsNonNegative && atLeast.atLeast() >= settings.threshold + countMargin;
        }
        if (!sureCore) {
          std::sort(found.begin(), found.end());
          probabilities.clear();
          for (const auto& [b, p] : found) probabilities.push_back(p);
          if (probabilityOfAtLeast(probabilities, others) < settings.threshold) continue;
        }
        for (const auto& [b, p] : found) {
          if (p >= settings.threshold) near.push_back(b);
        }
        std::sort(near.begin(), near.end());
        result.core[original[a]] = 1;
        result.reachable[original[a]] = near;
      }
    }
  });
  for (const uint64_t c : compared) result.pairsCompared += c;
  return result;
}

}  // namespace

double probabilityOfAtLeast(const std::vector<double>& probabilities, uint32_t least) {
  if (least == 0) return 1.0;
  if (probabilities.size() < least) return 0.0;
  // count[c]: the probability of exactly c events so far, for c below `least`; the last
  // slot gathers "least or more".
  std::vector<double> count(least + 1, 0.0);
  count[0] = 1.0;
  for (const double p : probabilities) {
    count[least] = count[least] + count[least - 1] * p;
    for (uint32_t c = least - 1; c > 0; --c) count[c] = count[c] * (1.0 - p) + count[c - 1] * p;
    count[0] = count[0] * (1.0 - p);
  }
  return std::min(1.0, count[least]);
}

DensityClustering findDensityClusters(const UncertainObjects& objects,
                                      const DensitySettings& settings, ThreadTeam& team,
                                      uint32_t teamSize) {
  const uint32_t n = objects.size();
  const Neighbourhoods neighbourhoods = findNeighbourhoods(objects, settings, team, teamSize);
  DensityClustering result;
  result.pairsCompared = neighbourhoods.pairsCompared;
  result.clusterOf.assign(n, DensityClustering::noise);
  std::vector<uint32_t> pending;
  for (uint32_t start = 0; start < n; ++start) {
    if (!neighbourhoods.core[start] || result.clusterOf[start] != DensityClustering::noise) {
      continue;
    }
    const uint32_t cluster = result.clusterCount++;
    result.clusterOf[start] = cluster;
    pending.assign(1, start);
    while (!pending.empty()) {
      const uint32_t object = pending.back();
      pending.pop_back();
      for (const uint32_t other : neighbourhoods.reachable[object]) {
        if (result.clusterOf[other] != DensityClustering::noise) continue;
        result.clusterOf[other] = cluster;
        if (neighbourhoods.core[other]) pending.push_back(other);
      }
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    result.coreCount += neighbourhoods.core[i];
    if (result.clusterOf[i] == DensityClustering::noise) ++result.noiseCount;
  }
  return result;
}
