#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArrayRecords.h"

// A dataset file or a result file as flat arrays, one entry per sample or per object.
struct SampleTable {
  uint32_t dimension = 0;
  // samples x dimension
  std::vector<float> coordinates;
  // Per sample: the index of its object in the file, its probability.
  std::vector<int64_t> objects;
  std::vector<double> sampleWeights;
  // Per object, in file order.
  std::vector<double> objectWeights;
  std::vector<uint32_t> objectIds;
  std::vector<uint32_t> sampleIds;
};

// Every object of a dataset file, read and checked as the programs read it.
SampleTable readDatasetFile(const std::string& path);

// Writes the arrays as a dataset file, whole or not at all: objects and samples numbered
// 0, 1, 2, ... in the order ArrayRecords gives them, numbers in their shortest form that
// reads back to the same value.
void writeDatasetFile(const std::string& path, const SampleArrays& arrays);

// A result file as the programs write it: its samples (with six significant digits), the
// cluster of each, and the clusters' lines.
struct ResultTable {
  SampleTable samples;
  double totalCost = 0.0;
  uint32_t clusterCount = 0;
  // clusterCount x dimension
  std::vector<double> centroids;
  std::vector<double> costs;
  // Per sample, its cluster; -1 for a sample in no cluster.
  std::vector<int32_t> sampleClusters;
  // Per object, the cluster holding most of its samples' probability (as the labels table).
  std::vector<int32_t> objectLabels;
};

// Any fault of the file is a Failure with status 2 naming the file, the record and the line.
ResultTable readResultFile(const std::string& path);
