#pragma once

#include <filesystem>
#include <string>

#include "ScratchDir.h"

// A message with "DIR" standing for the scratch directory, as a program run in it names
// its working directory.
inline std::string withDirectory(std::string message, const ScratchDir& dir) {
  const size_t at = message.find("DIR");
  if (at != std::string::npos) {
    message.replace(at, 3, std::filesystem::canonical(dir.root()).string());
  }
  return message;
}

// Two objects of two samples each, far apart. With K = 2 every variant seeds at (0, 0)
// and (10, 0), moves the centroids to (1, 0) and (11, 0) in the first pass and stops
// after the second, with a cost of 1 in each cluster.
inline const std::string twoPairs =
    "2 2\n"
    "0 2 1\n0 0 0 0.5\n1 2 0 0.5\n"
    "1 2 1\n2 10 0 0.5\n3 12 0 0.5\n";

inline const std::string twoPairsResult =
    "2\t2\t2\t2\n"
    "C0\t1\t1\t0\t\n"
    "C1\t1\t11\t0\t\n"
    "0\t2\t1\n"
    "\t0\t0\t0\t0\t0.5\n"
    "\t0\t1\t2\t0\t0.5\n"
    "1\t2\t1\n"
    "\t1\t2\t10\t0\t0.5\n"
    "\t1\t3\t12\t0\t0.5\n";

// Four objects of one sample each at distinct points.
inline const std::string fourPoints =
    "4 1\n"
    "0 1 1 0 0 1\n"
    "1 1 1 1 1 1\n"
    "2 1 1 2 5 1\n"
    "3 1 1 3 9 1\n";
