/*
 * Runs a clustering variant over the reader's records and copies what it leaves into plain
 * vectors. fitRecords makes and times the run, then outcomeOf takes centroids, costs and members
 * from the clustering and the sample probabilities from the reader's store, so the reader must
 * still hold its records when the run ends. assignRecords goes the same way with given centroids
 * and a single pass.
 */
#include "ArrayFit.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "ClusterTables.h"
#include "RunVariant.h"
#include "UKMeans.h"

namespace {

// Where the run left its centroids, costs, samples and objects.
FitOutcome outcomeOf(const UKMeans& clustering, UData& reader) {
  const std::vector<UCluster>& clusters = clustering.getClusters();
  const RecordStore& records = *reader.records();
  FitOutcome outcome;
  outcome.clusterCount = static_cast<uint32_t>(clusters.size());
  outcome.dimension = reader.getDimension();
  outcome.totalCost = clustering.getTotalCost();
  for (const UCluster& cluster : clusters) {
    const float* x = cluster.getCentroid().coordinateData();
    outcome.centroids.insert(outcome.centroids.end(), x, x + outcome.dimension);
    outcome.costs.push_back(cluster.getCost());
  }
  // Members are sample indices of the store, so turning the lists around gives each sample's
  // cluster; a sample in no list keeps -1.
  outcome.sampleClusters.assign(records.getSampleCount(), -1);
  for (uint32_t j = 0; j < clusters.size(); ++j) {
    for (const uint32_t sample : clusters[j].getMembers()) {
      outcome.sampleClusters[sample] = static_cast<int32_t>(j);
    }
  }
  ObjectLabel label(static_cast<uint32_t>(clusters.size()));
  outcome.objectLabels.resize(records.getObjectCount());
  for (uint32_t i = 0; i < records.getObjectCount(); ++i) {
    const ObjectRecord object = records.object(i);
    const uint64_t first = records.firstSampleOf(i);
    for (uint32_t s = 0; s < object.sampleCount; ++s) {
      // Clusters are looked up by store index, probabilities by position in the object: with first
      // = 5, s = 2 pairs entry 7 with the object's sample 2.
      const int32_t cluster = outcome.sampleClusters[first + s];
      if (cluster >= 0) label.add(static_cast<uint32_t>(cluster), object.sampleProbability(s));
    }
    outcome.objectLabels[i] = static_cast<int32_t>(label.take());
  }
  return outcome;
}

}  // namespace

FitOutcome fitRecords(UData& reader, char variant, uint32_t clusterCount,
                      const RunSettings& settings) {
  const RunVariant& run = runVariantOf(variant);
  UKMeans clustering(clusterCount);
  const auto start = std::chrono::steady_clock::now();
  const RunReport report = run.cluster(clustering, reader, settings);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  FitOutcome outcome = outcomeOf(clustering, reader);
  outcome.report = report;
  outcome.runSeconds = seconds.count();
  return outcome;
}

// A run seeded with the centroids that stops after its first pass, before it moves them:
// the members and costs it leaves are the rule's assignment with those centroids.
FitOutcome assignRecords(UData& reader, char variant, const std::vector<float>& centroids,
                         uint32_t threads) {
  const uint32_t dimension = reader.getDimension();
  RunSettings settings;
  settings.seeding = Seeding::given;
  settings.maxPasses = 1;
  settings.threads = threads;
  // The flat array is cut into rows of the dimension, which must not be 0: 6 floats at dimension 2
  // give 3 centroids, and centroid 1 starts at float 2.
  settings.centroids.assign(centroids.size() / dimension, UTuple(dimension));
  for (size_t j = 0; j < settings.centroids.size(); ++j) {
    std::copy_n(centroids.data() + j * dimension, dimension,
                settings.centroids[j].coordinateData());
  }
  return fitRecords(reader, variant, static_cast<uint32_t>(settings.centroids.size()), settings);
}
