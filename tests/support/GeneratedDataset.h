#pragma once

#include <cstdint>
#include <string>

// Datasets in the dataset text format drawn from a fixed pseudo-random sequence
// (splitmix64), the same on every machine, for the tests and the benchmarks.
//
// The varied form uses the notations a file may use (signs, exponents, subnormals,
// negative zero, long mantissas), sample counts from 1 to maxSamples, gaps in the sample
// ids and uneven probabilities, so that comparisons of the reader's outputs see more than
// tidy numbers. The plain form is what generated data looks like: maxSamples samples per
// object of probability 1/maxSamples, consecutive sample ids, coordinates in six digits.
struct DatasetShape {
  uint32_t objects = 200;
  uint32_t dimension = 3;
  uint32_t maxSamples = 6;  // varied: each object holds 1 to maxSamples samples
  uint32_t clusters = 4;    // blobs the objects are drawn around
  uint64_t seed = 1;
  // Varied form: objects after the first may hold no samples (the clustering needs
  // samples in the first objects only).
  bool emptyObjects = false;
  bool plain = false;
};

std::string generatedDataset(const DatasetShape& shape);

// The benchmark dataset (100,000 objects of 10 samples in dimension 4 around 8 blobs, in
// the plain form), written once into the system's temporary directory and reused by later
// runs; returns its path.
std::string benchmarkDataset();
