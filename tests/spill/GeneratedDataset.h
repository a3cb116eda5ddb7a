#pragma once

#include <cstdint>
#include <string>

// Datasets in the dataset text format drawn from a fixed pseudo-random sequence, with
// the notations a file may use (signs, exponents, subnormals, negative zero, long
// mantissas), so that comparisons of the reader's outputs see more than tidy numbers.
struct DatasetShape {
  uint32_t objects = 200;
  uint32_t dimension = 3;
  uint32_t maxSamples = 6;  // each object holds 1 to maxSamples samples
  uint32_t clusters = 4;    // blobs the objects are drawn around
  uint64_t seed = 1;
  // Objects after the first may then hold no samples (the clustering needs samples in
  // the first objects only).
  bool emptyObjects = false;
};

std::string generatedDataset(const DatasetShape& shape);
