/*
 * Turns one uncertain dataset into many exact ones, clusters each, and picks a few clusterings to
 * speak for the rest. A world's seed fixes its drawn samples, which become a plain point array for
 * the base method and end as labels numbered from 0. The finished labellings are then treated as
 * items themselves: their pairwise distances go to the medoid search, and the size of each
 * medoid's cluster gives its share. Seeds are drawn before the threads start, so scheduling has no
 * say in which world gets which.
 */
#include "PossibleWorlds.h"

#include <algorithm>
#include <atomic>

#include "AgreementMeasures.h"
#include "ContingencyTable.h"
#include "DistanceRows.h"
#include "MedoidSearch.h"
#include "PointKMeans.h"
#include "RandomEngine.h"
#include "ThreadTeam.h"

namespace {

// World w's seed: the w-th number of the stream of the run's seed.
std::vector<uint64_t> worldSeeds(uint64_t seed, uint32_t worlds) {
  RandomEngine engine(seed);
  std::vector<uint64_t> seeds(worlds);
  for (uint64_t& s : seeds) s = engine.next();
  return seeds;
}

// The drawn indices count within each object, hence the object's first sample is added to reach
// the flat arrays. Row i of the result is object i, which keeps labels comparable between worlds.
std::vector<float> worldPoints(const UncertainObjects& objects,
                               const std::vector<uint32_t>& drawn) {
  const uint32_t dimension = objects.getDimension();
  std::vector<float> points;
  points.reserve(size_t{objects.size()} * dimension);
  for (uint32_t i = 0; i < objects.size(); ++i) {
    const float* x = objects.sample(objects.firstSampleOf(i) + drawn[i]);
    points.insert(points.end(), x, x + dimension);
  }
  return points;
}

WorldClustering clusterWorld(const UncertainObjects& objects, const WorldsSettings& settings,
                             uint64_t worldSeed) {
  const std::vector<float> points = worldPoints(objects, drawWorld(objects, worldSeed));
  WorldClustering clustering;
  if (settings.base == WorldBase::kMeans) {
    PointClustering run =
        clusterPoints(points, objects.getDimension(), settings.k, settings.maxPasses);
    clustering.clusterOf = std::move(run.clusterOf);
    clustering.clusterCount = run.k;
    return clustering;
  }
  // This already runs on a thread of the outer team, so the density method gets a team of its own
  // with one thread.
  ThreadTeam alone(1);
  const DensityClustering run = findDensityClusters(
      UncertainObjects::ofPoints(objects.getDimension(), points), settings.density, alone, 1);
  // Noise becomes an ordinary label just past the real clusters, so that it can index a table:
  // with 3 clusters and some noise the count is 4 and noise is labelled 3. Without noise the count
  // stays 3.
  clustering.clusterCount = run.clusterCount + (run.noiseCount > 0 ? 1 : 0);
  clustering.clusterOf = run.clusterOf;
  for (uint32_t& c : clustering.clusterOf) {
    if (c == DensityClustering::noise) c = run.clusterCount;
  }
  return clustering;
}

}  // namespace

std::vector<uint32_t> drawWorld(const UncertainObjects& objects, uint64_t worldSeed) {
  RandomEngine engine(worldSeed);
  std::vector<uint32_t> drawn(objects.size());
  for (uint32_t i = 0; i < objects.size(); ++i) {
    const uint32_t count = objects.samplesOf(i);
    const uint64_t first = objects.firstSampleOf(i);
    // One number is drawn per object, even for an object with a single sample, so an object's draw
    // depends on its position and not on the sample counts before it.
    const double u = engine.nextUnit();
    double cumulative = 0.0;
    uint32_t s = 0;
    // Stopping short of the last sample makes it the fallback when rounding leaves the weights
    // summing to less than the draw. Weights 0.2, 0.5, 0.3 with u = 0.6 pass 0.2 and stop at 0.7,
    // giving s = 1; u = 0.9 runs out and gives s = 2.
    for (; s + 1 < count; ++s) {
      cumulative = cumulative + objects.weight(first + s);
      if (u < cumulative) break;
    }
    drawn[i] = s;
  }
  return drawn;
}

double adjustedRandIndexOf(const WorldClustering& a, const WorldClustering& b) {
  ContingencyTable table(a.clusterCount, b.clusterCount);
  const uint64_t cells = uint64_t{a.clusterCount} * b.clusterCount;
  // The limit of 4,194,304 cells keeps the dense counts, at 4 bytes each, to 16 MiB per call.
  if (cells <= (uint64_t{1} << 22)) {
    // Counted in a dense table first: a few adds per cell instead of one per object.
    std::vector<uint32_t> counts(cells, 0);
    for (size_t i = 0; i < a.clusterOf.size(); ++i) {
      ++counts[size_t{a.clusterOf[i]} * b.clusterCount + b.clusterOf[i]];
    }
    for (uint32_t r = 0; r < a.clusterCount; ++r) {
      for (uint32_t c = 0; c < b.clusterCount; ++c) {
        const uint32_t count = counts[size_t{r} * b.clusterCount + c];
        if (count > 0) table.add(r, c, count);
      }
    }
  } else {
    for (size_t i = 0; i < a.clusterOf.size(); ++i) table.add(a.clusterOf[i], b.clusterOf[i], 1);
  }
  return AgreementMeasures::adjustedRandIndex(table);
}

RepresentativeClusterings clusterPossibleWorlds(const UncertainObjects& objects,
                                                const WorldsSettings& settings, ThreadTeam& team,
                                                uint32_t teamSize) {
  RepresentativeClusterings result;
  const uint32_t m = settings.worlds;
  result.worlds.resize(m);
  const std::vector<uint64_t> seeds = worldSeeds(settings.seed, m);
  std::atomic<uint32_t> next{0};
  team.run([&](uint32_t) {
    // The atomic counter hands out each world once, and the results were sized beforehand, so
    // threads write to separate elements without a lock.
    for (uint32_t w; (w = next.fetch_add(1)) < m;) {
      result.worlds[w] = clusterWorld(objects, settings, seeds[w]);
    }
  });

  const DistanceRows distances(
      m,
      [&](uint32_t a, uint32_t b) {
        return 1.0 -
               adjustedRandIndexOf(result.worlds[std::min(a, b)], result.worlds[std::max(a, b)]);
      },
      settings.tableBytes, team);
  // The search needs at least one medoid and no more than there are items, so both the number of
  // worlds and of representatives must be at least 1.
  const MedoidClustering chosen =
      findMedoids(distances, std::min(settings.representatives, m), team, teamSize);
  std::vector<uint32_t> stands(chosen.medoids.size(), 0);
  // A medoid's own world is counted too. If 4 of 10 worlds lie nearest a medoid, its
  // representativeness is 0.4.
  for (const uint32_t c : chosen.clusterOf) ++stands[c];
  for (size_t r = 0; r < chosen.medoids.size(); ++r) {
    result.representatives.push_back(
        {chosen.medoids[r], static_cast<double>(stands[r]) / static_cast<double>(m)});
  }
  std::stable_sort(result.representatives.begin(), result.representatives.end(),
                   [](const Representative& a, const Representative& b) {
                     if (a.representativeness != b.representativeness) {
                       return a.representativeness > b.representativeness;
                     }
                     return a.world < b.world;
                   });
  return result;
}
