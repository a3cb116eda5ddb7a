/*
 * Checks that samples given as arrays cluster exactly as the same samples read from a file. One
 * test looks at the records built from interleaved rows, another compares a fit and a later
 * assignment with the engine's run on a generated dataset, and the last checks the messages for
 * refused input. The arrays passed in are only pointers, so the vectors or tables behind them must
 * outlive each build. Taking the store out of the records is the last use made of them, which is
 * why new ones are built for every run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ArrayFit.h"
#include "ArrayRecords.h"
#include "DatasetFiles.h"
#include "ExpectFailure.h"
#include "GeneratedDataset.h"
#include "RunVariant.h"
#include "ScratchDir.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

// Points into the table's vectors without copying them, so the table must outlive the result and
// must not change size meanwhile.
SampleArrays arraysOf(const SampleTable& table) {
  SampleArrays arrays;
  arrays.rows = table.objects.size();
  arrays.dimension = table.dimension;
  arrays.floats = table.coordinates.data();
  arrays.objects = table.objects.data();
  arrays.sampleWeights = table.sampleWeights.data();
  arrays.objectWeights = table.objectWeights.data();
  arrays.objectWeightCount = table.objectWeights.size();
  return arrays;
}

// The objects 7, 3, 7, 5, 3 in rows 0 to 4: objects 0 (rows 0, 2), 1 (rows 1, 4), 2 (row 3).
const std::vector<float> interleavedCoordinates = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
const std::vector<int64_t> interleavedObjects = {7, 3, 7, 5, 3};

// Leaves the object weights unset, which is why the test below expects a probability of 1 for each
// object; null sample weights stand for equal shares within an object.
SampleArrays interleaved(const double* weights = nullptr) {
  SampleArrays arrays;
  arrays.rows = 5;
  arrays.dimension = 2;
  arrays.floats = interleavedCoordinates.data();
  arrays.objects = interleavedObjects.data();
  arrays.sampleWeights = weights;
  return arrays;
}

}  // namespace

TEST(ArrayRecords, RowsOfAnObjectGoTogetherInTheOrderOfTheObjectsFirstRows) {
  // The first set gives equal weights to the samples of an object, the second does not: object 0
  // gets 0.5 and 0.75. Neither set sums to 1 in every object, so the test also shows that weights
  // are kept as given.
  const double shared[] = {0.5, 0.25, 0.5, 1.0, 0.25};
  const double uneven[] = {0.5, 0.25, 0.75, 1.0, 0.25};
  for (const double* weights : {static_cast<const double*>(nullptr), shared, uneven}) {
    ArrayRecords built(interleaved(weights));
    EXPECT_EQ(built.getObjectCount(), 3u);
    // Object 0 takes samples 0 and 1 (rows 0 and 2), object 1 samples 2 and 3 (rows 1 and 4),
    // object 2 sample 4 (row 3). Read by row, that is 0, 2, 1, 4, 3.
    EXPECT_EQ(built.getSampleOfRow(), (std::vector<uint64_t>{0, 2, 1, 4, 3}));
    const RecordStore store = built.takeStore();
    const std::vector<std::vector<float>> firstCoordinates = {{0, 2}, {1, 4}, {3}};
    for (uint32_t i = 0; i < 3; ++i) {
      const ObjectRecord object = store.object(i);
      EXPECT_EQ(object.id, i);
      EXPECT_EQ(object.probability, 1.0);
      // Stops the test on a mismatch, since the loop below indexes the expected values by the
      // record's own sample count.
      ASSERT_EQ(object.sampleCount, firstCoordinates[i].size());
      for (uint32_t s = 0; s < object.sampleCount; ++s) {
        EXPECT_EQ(object.sample(s)[0], firstCoordinates[i][s]);
        EXPECT_EQ(object.sampleId(s), store.firstSampleOf(i) + s);
        // Finds the row a sample came from: 2s gives rows 0 and 2 for object 0, 1 + 3s gives rows
        // 1 and 4 for object 1, and object 2 has row 3 alone. Without weights the row is not used.
        const uint64_t row = weights == nullptr ? 0 : (i == 0 ? 2 * s : i == 1 ? 1 + 3 * s : 3);
        EXPECT_EQ(object.sampleProbability(s),
                  weights == nullptr ? 1.0 / object.sampleCount : weights[row]);
      }
    }
  }
}

TEST(ArrayRecords, TheFitOfADatasetsArraysIsTheRunOfItsFile) {
  ScratchDir scratch;
  DatasetShape shape;
  shape.objects = 300;
  const std::string path = scratch.write("d.data", generatedDataset(shape));
  const SampleTable table = readDatasetFile(path);
  for (const RunVariant& variant : runVariants) {
    RunSettings settings;
    settings.seeding = Seeding::kMeansPlusPlus;
    settings.seed = 3;
    settings.restarts = 2;
    ArrayRecords built(arraysOf(table));
    UData fromArrays("X", built.takeStore());
    // Both runs get the same seed, restarts and seeding, so their costs and centroids are compared
    // for exact equality, not within a tolerance.
    const FitOutcome fitted = fitRecords(fromArrays, variant.letter, 6, settings);

    UData fromFile(path);
    UKMeans run(6);
    const RunReport report = variant.cluster(run, fromFile, settings);
    // A run may end with a number of clusters other than the 6 asked for, so the counts must agree
    // before the loop indexes both results.
    ASSERT_EQ(fitted.clusterCount, run.getK()) << variant.letter;
    EXPECT_EQ(fitted.totalCost, run.getTotalCost()) << variant.letter;
    EXPECT_EQ(fitted.report.passes, report.passes) << variant.letter;
    for (uint32_t j = 0; j < run.getK(); ++j) {
      const UCluster& cluster = run.getClusters()[j];
      EXPECT_EQ(fitted.costs[j], cluster.getCost()) << variant.letter;
      for (uint32_t l = 0; l < table.dimension; ++l) {
        EXPECT_EQ(fitted.centroids[j * table.dimension + l], cluster.getCentroid().coordinate(l));
      }
    }
    // The pass of predict with the fitted centroids assigns every object where the run did.
    const std::vector<float> centroids = fitted.centroids;
    ArrayRecords again(arraysOf(table));
    UData newObjects("X", again.takeStore());
    EXPECT_EQ(assignRecords(newObjects, variant.letter, centroids, 0).objectLabels,
              fitted.objectLabels)
        << variant.letter;
  }
}

TEST(ArrayRecords, RefusesWhatNoDatasetHolds) {
  const std::vector<float> nan = {0, std::nanf(""), 1, 1};
  const double negative[] = {1, -0.5};
  const double weights[] = {1};
  struct Case {
    SampleArrays arrays;
    std::string message;
  };
  // Each case keeps a copy of the one arrays variable, which is then altered for the next; a field
  // changed for one case has to be put back so that the next has a single fault.
  std::vector<Case> cases;
  SampleArrays arrays;
  arrays.rows = 2;
  arrays.dimension = 2;
  arrays.floats = nan.data();
  cases.push_back({arrays, "expected a finite number, found nan: X: row 0, column 1"});
  arrays.floats = interleavedCoordinates.data();
  arrays.sampleWeights = negative;
  cases.push_back(
      {arrays, "expected a finite weight of at least 0, found -0.5: sample_weight: row 1"});
  arrays.sampleWeights = nullptr;
  arrays.objectWeights = weights;
  arrays.objectWeightCount = 1;
  // No objects are given, so each of the 2 rows is an object of its own and needs a weight.
  cases.push_back({arrays, "expected 2 weights, one per object, found 1: object_weight"});
  arrays.objectWeights = nullptr;
  arrays.rows = 0;
  cases.push_back({arrays, "expected at least one sample, found 0 rows: X"});
  for (const Case& c : cases) {
    expectFailure([&] { ArrayRecords built(c.arrays); }, Failure::badInput, c.message);
  }
}
