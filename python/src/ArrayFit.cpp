#include "ArrayFit.h"

#include <chrono>
#include <utility>

#include "ClusterTables.h"
#include "Failure.h"
#include "RunVariant.h"
#include "UKMeans.h"

namespace {

// One pass of a fitted variant's rule over new objects, with the centroids held still.
template <AssignmentRule Rule>
void assignWithRule(UKMeans& clustering, UData& reader) {
  Rule rule;
  rule.prepare(reader, std::as_const(clustering.getClusters()));
  clustering.iterate(rule, reader);
}

struct AssigningVariant {
  char letter;
  void (*assign)(UKMeans& clustering, UData& reader);
};

constexpr AssigningVariant assigningVariants[] = {
#define RUN_VARIANT(letter, program, Rule, label) {letter, &assignWithRule<Rule>},
#include "RunVariants.def"
#undef RUN_VARIANT
};

void (*assignmentOf(char letter))(UKMeans&, UData&) {
  for (const AssigningVariant& variant : assigningVariants) {
    if (variant.letter == letter) return variant.assign;
  }
  runVariantOf(letter);  // fails, naming the letter
  return nullptr;
}

// Where the run left every sample and object; `reported` holds the centroids the outcome
// gives.
FitOutcome outcomeOf(const UKMeans& clustering, UData& reader,
                     const std::vector<UCluster>& reported) {
  const RecordStore& records = *reader.records();
  FitOutcome outcome;
  outcome.clusterCount = static_cast<uint32_t>(reported.size());
  outcome.dimension = reader.getDimension();
  outcome.totalCost = clustering.getTotalCost();
  for (const UCluster& cluster : reported) {
    const float* x = cluster.getCentroid().coordinateData();
    outcome.centroids.insert(outcome.centroids.end(), x, x + outcome.dimension);
    outcome.costs.push_back(cluster.getCost());
  }
  outcome.sampleClusters.assign(records.getSampleCount(), -1);
  const std::vector<UCluster>& clusters = clustering.getClusters();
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
  FitOutcome outcome = outcomeOf(clustering, reader, clustering.getClusters());
  outcome.report = report;
  outcome.runSeconds = seconds.count();
  return outcome;
}

FitOutcome assignRecords(UData& reader, char variant, const std::vector<float>& centroids) {
  const uint32_t dimension = reader.getDimension();
  const auto assign = assignmentOf(variant);
  std::vector<UTuple> seeds(centroids.size() / dimension, UTuple(dimension));
  for (size_t j = 0; j < seeds.size(); ++j) {
    for (uint32_t l = 0; l < dimension; ++l)
      seeds[j].setCoordinate(l, centroids[j * dimension + l]);
  }
  UKMeans clustering(static_cast<uint32_t>(seeds.size()));
  clustering.seedWith(seeds);
  // The pass moves the centroids to the means; the outcome keeps the ones it assigned by.
  const std::vector<UCluster> held = clustering.getClusters();
  assign(clustering, reader);
  FitOutcome outcome = outcomeOf(clustering, reader, held);
  for (size_t j = 0; j < held.size(); ++j) outcome.costs[j] = clustering.getClusters()[j].getCost();
  outcome.totalCost = 0.0;
  for (const double cost : outcome.costs) outcome.totalCost = outcome.totalCost + cost;
  return outcome;
}
