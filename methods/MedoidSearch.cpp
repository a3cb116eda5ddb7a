#include "MedoidSearch.h"

#include <atomic>
#include <limits>
#include <mutex>

#include "ThreadTeam.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// Candidates a thread takes at a time, their rows read together.
constexpr uint32_t rowBlock = 16;

// The best value found and where; the lower place wins a tie, so the outcome does not
// depend on which thread saw what first.
struct Best {
  double value = infinity;
  uint32_t item = UINT32_MAX;
  uint32_t slot = 0;

  bool beats(const Best& other) const {
    if (value != other.value) return value < other.value;
    return item != other.item ? item < other.item : slot < other.slot;
  }
};

// Each item's nearest medoid, its distance and the distance of the second nearest.
struct Nearest {
  std::vector<uint32_t> slot;
  std::vector<double> first;
  std::vector<double> second;
};

class Search {
 public:
  Search(const DistanceRows& distances, uint32_t k, ThreadTeam& team, uint32_t teamSize)
      : distances(distances), k(k), team(team), scratch(teamSize), changes(teamSize) {
    const uint32_t n = distances.size();
    for (auto& values : scratch) values.resize(rowBlock);
    for (auto& change : changes) change.resize(size_t{rowBlock} * (k + 1));
    isMedoid.assign(n, false);
    nearestRow.resize(n);
    nearest.slot.assign(n, 0);
    nearest.first.assign(n, infinity);
    nearest.second.assign(n, infinity);
  }

  MedoidClustering run() {
    build();
    MedoidClustering result;
    double total = totalDistance();
    while (true) {
      const Best swap = bestSwap();
      if (!(swap.value < 0.0)) break;
      const uint32_t previous = medoids[swap.slot];
      medoids[swap.slot] = swap.item;
      isMedoid[previous] = false;
      isMedoid[swap.item] = true;
      findNearest();
      const double after = totalDistance();
      if (!(after < total)) {
        // Rounding promised a gain the sums do not show: undo it and stop.
        medoids[swap.slot] = previous;
        isMedoid[swap.item] = false;
        isMedoid[previous] = true;
        findNearest();
        break;
      }
      total = after;
      ++result.swaps;
    }
    result.medoids = medoids;
    result.clusterOf = nearest.slot;
    result.distanceToMedoid = nearest.first;
    result.totalDistance = total;
    return result;
  }

 private:
  // The build: each step adds the non-medoid after which the total is least.
  void build() {
    while (medoids.size() < k) {
      const Best chosen =
          overCandidates([&](uint32_t first, uint32_t count, double* scratch, uint32_t t) {
            double* total = changes[t].data();
            std::fill_n(total, count, 0.0);
            distances.visitBlock(first, count, scratch, [&](uint32_t j, const double* d) {
              const double dn = nearest.first[j];
              for (uint32_t r = 0; r < count; ++r) total[r] = total[r] + std::min(d[r], dn);
            });
            Best best;
            for (uint32_t r = 0; r < count; ++r) {
              const Best here{total[r], first + r, 0};
              if (!isMedoid[first + r] && here.beats(best)) best = here;
            }
            return best;
          });
      medoids.push_back(chosen.item);
      isMedoid[chosen.item] = true;
      findNearest();
    }
  }

  // The swap of least change of the total, over every non-medoid and every medoid.
  Best bestSwap() {
    return overCandidates([&](uint32_t first, uint32_t count, double* scratch, uint32_t t) {
      // Item j, nearest medoid m at dn, second at ds, d from the candidate h: removing any
      // medoid but m, j moves to h when h is nearer; removing m, j goes to h or to its
      // second. The first part is the same for every medoid and is summed once. Each
      // candidate sums over the items in their order.
      double* shared = changes[t].data();
      double* change = shared + count;
      std::fill_n(shared, size_t{count} * (k + 1), 0.0);
      distances.visitBlock(first, count, scratch, [&](uint32_t j, const double* d) {
        const double dn = nearest.first[j];
        const double ds = nearest.second[j];
        const uint32_t m = nearest.slot[j];
        for (uint32_t r = 0; r < count; ++r) {
          const double toCandidate = std::min(d[r] - dn, 0.0);
          shared[r] = shared[r] + toCandidate;
          double& own = change[size_t{r} * k + m];
          own = own + ((std::min(d[r], ds) - dn) - toCandidate);
        }
      });
      Best best;
      for (uint32_t r = 0; r < count; ++r) {
        if (isMedoid[first + r]) continue;
        for (uint32_t m = 0; m < k; ++m) {
          const Best here{shared[r] + change[size_t{r} * k + m], first + r, m};
          if (here.beats(best)) best = here;
        }
      }
      return best;
    });
  }

  // The best of `evaluate` over every block of candidates, with room for the block's
  // distances to one item.
  template <class Evaluate>
  Best overCandidates(Evaluate evaluate) {
    const uint32_t n = distances.size();
    std::atomic<uint32_t> next{0};
    std::mutex mutex;
    Best best;
    team.run([&](uint32_t t) {
      Best own;
      for (uint32_t from; (from = next.fetch_add(rowBlock)) < n;) {
        const uint32_t count = std::min(n - from, rowBlock);
        bool anyCandidate = false;
        for (uint32_t c = from; c < from + count; ++c) anyCandidate = anyCandidate || !isMedoid[c];
        if (!anyCandidate) continue;
        const Best found = evaluate(from, count, scratch[t].data(), t);
        if (found.beats(own)) own = found;
      }
      const std::lock_guard<std::mutex> lock(mutex);
      if (own.beats(best)) best = own;
    });
    return best;
  }

  // Every item's nearest and second nearest medoid, from the K medoids' rows.
  void findNearest() {
    const uint32_t n = distances.size();
    std::fill(nearest.first.begin(), nearest.first.end(), infinity);
    std::fill(nearest.second.begin(), nearest.second.end(), infinity);
    std::fill(nearest.slot.begin(), nearest.slot.end(), 0);
    std::vector<double>& row = nearestRow;
    for (uint32_t m = 0; m < medoids.size(); ++m) {
      distances.row(medoids[m], row.data());
      for (uint32_t j = 0; j < n; ++j) {
        const double d = row[j];
        if (d < nearest.first[j]) {
          nearest.second[j] = nearest.first[j];
          nearest.first[j] = d;
          nearest.slot[j] = m;
        } else if (d < nearest.second[j]) {
          nearest.second[j] = d;
        }
      }
    }
  }

  double totalDistance() const {
    double total = 0.0;
    for (const double d : nearest.first) total = total + d;
    return total;
  }

  const DistanceRows& distances;
  uint32_t k;
  ThreadTeam& team;
  std::vector<std::vector<double>> scratch;
  std::vector<std::vector<double>> changes;
  std::vector<uint32_t> medoids;
  std::vector<bool> isMedoid;
  std::vector<double> nearestRow;
  Nearest nearest;
};

}  // namespace

MedoidClustering findMedoids(const DistanceRows& distances, uint32_t k, ThreadTeam& team,
                             uint32_t teamSize) {
  return Search(distances, k, team, teamSize).run();
}
