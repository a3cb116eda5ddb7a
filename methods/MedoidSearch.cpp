#include "MedoidSearch.h"

#include <atomic>
#include <limits>
#include <mutex>

#include "ThreadTeam.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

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
      : distances(distances), k(k), team(team), rows(teamSize), changes(teamSize) {
    const uint32_t n = distances.size();
    for (auto& row : rows) row.resize(n);
    for (auto& change : changes) change.resize(k);
    isMedoid.assign(n, false);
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
    const uint32_t n = distances.size();
    while (medoids.size() < k) {
      const Best chosen = overCandidates([&](uint32_t c, const double* row, uint32_t) {
        double total = 0.0;
        for (uint32_t j = 0; j < n; ++j) total = total + std::min(row[j], nearest.first[j]);
        return Best{total, c, 0};
      });
      medoids.push_back(chosen.item);
      isMedoid[chosen.item] = true;
      findNearest();
    }
  }

  // The swap of least change of the total, over every non-medoid and every medoid.
  Best bestSwap() {
    const uint32_t n = distances.size();
    return overCandidates([&](uint32_t h, const double* row, uint32_t t) {
      // Item j, nearest medoid m at dn, second at ds, d from the candidate h: removing any
      // medoid but m, j moves to h when h is nearer; removing m, j goes to h or to its
      // second. The first part is the same for every medoid and is summed once.
      std::vector<double>& change = changes[t];
      std::fill(change.begin(), change.end(), 0.0);
      double shared = 0.0;
      for (uint32_t j = 0; j < n; ++j) {
        const double d = row[j];
        const double dn = nearest.first[j];
        const double toCandidate = std::min(d - dn, 0.0);
        shared = shared + toCandidate;
        const uint32_t m = nearest.slot[j];
        change[m] = change[m] + ((std::min(d, nearest.second[j]) - dn) - toCandidate);
      }
      Best best;
      for (uint32_t m = 0; m < k; ++m) {
        const Best here{shared + change[m], h, m};
        if (here.beats(best)) best = here;
      }
      return best;
    });
  }

  // The best of `evaluate` over every non-medoid, each given its row of distances.
  template <class Evaluate>
  Best overCandidates(Evaluate evaluate) {
    const uint32_t n = distances.size();
    std::atomic<uint32_t> next{0};
    std::mutex mutex;
    Best best;
    team.run([&](uint32_t t) {
      Best own;
      constexpr uint32_t block = 8;
      for (uint32_t from; (from = next.fetch_add(block)) < n;) {
        const uint32_t to = std::min(n, from + block);
        for (uint32_t c = from; c < to; ++c) {
          if (isMedoid[c]) continue;
          distances.row(c, rows[t].data());
          const Best found = evaluate(c, rows[t].data(), t);
          if (found.beats(own)) own = found;
        }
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
    std::vector<double>& row = rows[0];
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
  std::vector<std::vector<double>> rows;
  std::vector<std::vector<double>> changes;
  std::vector<uint32_t> medoids;
  std::vector<bool> isMedoid;
  Nearest nearest;
};

}  // namespace

MedoidClustering findMedoids(const DistanceRows& distances, uint32_t k, ThreadTeam& team,
                             uint32_t teamSize) {
  return Search(distances, k, team, teamSize).run();
}
