#pragma once

#include <cstdint>
#include <string>

// The benchmark datasets, generated once into the system's temporary directory and
// reused by later benchmark runs. Coordinates come from a fixed pseudo-random sequence,
// so every run measures the same file.
struct BenchDatasetShape {
  uint32_t objects = 100000;
  uint32_t dimension = 4;
  uint32_t samples = 10;
  uint32_t clusters = 8;  // Gaussian-like blobs the objects are drawn around
};

// Path of the dataset of that shape, written first if it is not there yet.
std::string benchDataset(const BenchDatasetShape& shape = {});
