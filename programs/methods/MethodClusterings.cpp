/*
 * Runs three clustering methods on uncertain objects and brings their results into the one form
 * that writeClusteringResult() prints. Each run function sets up a thread team, calls its search
 * and converts what was found: medoids bring their own centres and distances, while density
 * clusters and possible worlds get centres and costs from aroundMeans(). The search's own result
 * stays in `found` beside the converted one.
 */
#include "MethodClusterings.h"

#include <ostream>

#include "DistanceRows.h"
#include "ResultLine.h"
#include "ThreadBudget.h"
#include "ThreadTeam.h"
#include "UData.h"
#include "UObject.h"

// Takes two passes over the objects, since the costs need the finished means: the first sums
// expected points and counts members per cluster, the second measures each object against its
// cluster's mean. Entries of clusterOf index the arrays unchecked, so each must be below
// clusterCount.
ObjectClustering ObjectClustering::aroundMeans(const UncertainObjects& objects,
                                               std::vector<uint32_t> clusterOf,
                                               uint32_t clusterCount) {
  ObjectClustering clustering;
  const uint32_t dimension = objects.getDimension();
  clustering.clusterCount = clusterCount;
  clustering.centres.assign(size_t{clusterCount} * dimension, 0.0);
  clustering.costs.assign(clusterCount, 0.0);
  std::vector<uint64_t> sizes(clusterCount, 0);
  for (uint32_t i = 0; i < objects.size(); ++i) {
    double* centre = clustering.centres.data() + size_t{clusterOf[i]} * dimension;
    const double* x = objects.expectedPoint(i);
    for (uint32_t l = 0; l < dimension; ++l) centre[l] = centre[l] + x[l];
    ++sizes[clusterOf[i]];
  }
  for (uint32_t c = 0; c < clusterCount; ++c) {
    // An empty cluster skips the division by its size of 0 and keeps a centre of zeros.
    for (uint32_t l = 0; l < dimension && sizes[c] > 0; ++l) {
      clustering.centres[size_t{c} * dimension + l] /= static_cast<double>(sizes[c]);
    }
  }
  for (uint32_t i = 0; i < objects.size(); ++i) {
    const double* centre = clustering.centres.data() + size_t{clusterOf[i]} * dimension;
    const double* x = objects.expectedPoint(i);
    double squared = 0.0;
    for (uint32_t l = 0; l < dimension; ++l) {
      const double d = x[l] - centre[l];
      squared = squared + d * d;
    }
    double& cost = clustering.costs[clusterOf[i]];
    // An object whose expected point lies at distance 2 from the centre and whose spread is 1 adds
    // 4 + 1 = 5.
    cost = cost + (squared + objects.spread(i));
  }
  for (const double cost : clustering.costs) clustering.totalCost = clustering.totalCost + cost;
  // Moved only now, because the loops above still index the parameter.
  clustering.clusterOf = std::move(clusterOf);
  return clustering;
}

MedoidsRun clusterAroundMedoids(const UncertainObjects& objects, uint32_t k,
                                ObjectDistanceKind kind, uint64_t tableBytes, uint32_t threads) {
  const uint32_t team = threadsForWork(threads, objects.sampleCount(), 1024);
  ThreadTeam workers(team);
  const ObjectDistance distance(objects, kind);
  const DistanceRows distances(
      objects.size(), [&](uint32_t a, uint32_t b) { return distance(a, b); }, tableBytes, workers);
  MedoidsRun run;
  run.found = findMedoids(distances, k, workers, team);
  run.tabled = distances.isTabled();
  ObjectClustering& clustering = run.clustering;
  const uint32_t dimension = objects.getDimension();
  clustering.clusterCount = k;
  clustering.clusterOf = run.found.clusterOf;
  clustering.costs.assign(k, 0.0);
  for (uint32_t i = 0; i < objects.size(); ++i) {
    double& cost = clustering.costs[run.found.clusterOf[i]];
    // Adds up the distances the search recorded, under the chosen distance kind; no spread is
    // added as in aroundMeans().
    cost = cost + run.found.distanceToMedoid[i];
  }
  // Centres are appended in the order of the medoids, so the centre of cluster c is the expected
  // point of medoids[c], not a mean.
  for (const uint32_t medoid : run.found.medoids) {
    const double* x = objects.expectedPoint(medoid);
    clustering.centres.insert(clustering.centres.end(), x, x + dimension);
  }
  clustering.totalCost = run.found.totalDistance;
  return run;
}

DensityRun clusterByDensity(const UncertainObjects& objects, const DensitySettings& settings,
                            uint32_t threads) {
  const uint32_t team = threadsForWork(threads, objects.sampleCount(), 1024);
  ThreadTeam workers(team);
  DensityRun run;
  run.found = findDensityClusters(objects, settings, workers, team);
  // A copy, so that run.found keeps its noise marks while these labels are rewritten.
  std::vector<uint32_t> clusterOf = run.found.clusterOf;
  for (uint32_t& c : clusterOf) {
    if (c == DensityClustering::noise) c = run.found.clusterCount;
  }
  // Noise takes the first number after the real clusters: with 3 clusters and some noise it
  // becomes cluster 3 of 4, and without noise the count stays 3.
  const uint32_t clusterCount = run.found.clusterCount + (run.found.noiseCount > 0 ? 1 : 0);
  run.clustering = ObjectClustering::aroundMeans(objects, std::move(clusterOf), clusterCount);
  return run;
}

WorldsRun clusterWorlds(const UncertainObjects& objects, const WorldsSettings& settings,
                        uint32_t threads) {
  const uint32_t team = threadsForWork(threads, settings.worlds, 1);
  ThreadTeam workers(team);
  WorldsRun run;
  run.found = clusterPossibleWorlds(objects, settings, workers, team);
  for (const Representative& representative : run.found.representatives) {
    const WorldClustering& world = run.found.worlds[representative.world];
    // The world supplies only the assignment; centres and costs are computed from the objects
    // themselves. Pushing in loop order keeps clusterings[i] matched to representatives[i].
    run.clusterings.push_back(
        ObjectClustering::aroundMeans(objects, world.clusterOf, world.clusterCount));
  }
  return run;
}

// Writes the totals first, then the clusters, then the objects with their samples. Labels are
// matched to objects by reading position, not by id, so the reader must deliver the objects in the
// order clusterOf was built for.
void writeClusteringResult(std::ostream& stream, UData& reader,
                           const ObjectClustering& clustering) {
  const uint32_t dimension = reader.getDimension();
  ResultLine line;
  line.number(uint64_t{reader.getObjectCount()}).text('\t').number(uint64_t{dimension});
  line.text('\t').number(uint64_t{clustering.clusterCount}).text('\t');
  line.number(clustering.totalCost).writeTo(stream);
  for (uint32_t c = 0; c < clustering.clusterCount; ++c) {
    line.text('C').number(uint64_t{c}).text('\t').number(clustering.costs[c]).text('\t');
    for (uint32_t l = 0; l < dimension; ++l) {
      // Rounded to float first, so the output carries the float's value rather than the full
      // double precision of the centre.
      const float coordinate = static_cast<float>(clustering.centres[size_t{c} * dimension + l]);
      line.number(static_cast<double>(coordinate)).text('\t');
    }
    line.writeTo(stream);
  }
  UObject object(0, 0, 0, 1.0);
  reader.rewind();
  for (uint32_t i = 0; reader.hasNext(); ++i) {
    reader.readNext(object);
    line.number(uint64_t{object.getId()}).text('\t').number(uint64_t{object.getSampleCount()});
    line.text('\t').number(object.getProbability()).keepLine();
    for (uint32_t s = 0; s < object.getSampleCount(); ++s) {
      const UTuple& sample = object.sample(s);
      line.text('\t').number(uint64_t{clustering.clusterOf[i]}).text('\t');
      line.number(uint64_t{sample.getId()}).text('\t');
      for (uint32_t l = 0; l < dimension; ++l) {
        line.number(static_cast<double>(sample.coordinate(l))).text('\t');
      }
      line.number(sample.getProbability()).keepLine();
    }
    line.writeKeptTo(stream);
  }
}
