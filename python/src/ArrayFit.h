#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "RunSettings.h"
#include "UData.h"

// What a run over records in memory leaves for its caller: the centroids, costs and
// passes, and where every sample and every object went.
struct FitOutcome {
  uint32_t clusterCount = 0;
  uint32_t dimension = 0;
  // clusterCount x dimension
  std::vector<float> centroids;
  std::vector<double> costs;
  double totalCost = 0.0;
  RunReport report;
  // Wall seconds of the variant's run alone, without what the outcome takes after it.
  double runSeconds = 0.0;
  // Per sample of the store, its cluster (-1: none).
  std::vector<int32_t> sampleClusters;
  // Per object, the cluster that holds the most probability mass of its samples (equal
  // masses: the lower cluster), as the labels table of the programs gives it; -1: none.
  std::vector<int32_t> objectLabels;
};

// The run of the variant of that letter, as the programs make it, on the reader's records.
FitOutcome fitRecords(UData& reader, char variant, uint32_t clusterCount,
                      const RunSettings& settings);

// Assigns every object (or, for a variant that assigns samples, every sample) of the reader
// to the nearest of `centroids` (clusterCount x the reader's dimension) by the variant's
// rule, as the first pass of a run from those centroids does; the centroids do not move.
FitOutcome assignRecords(UData& reader, char variant, const std::vector<float>& centroids,
                         uint32_t threads);
