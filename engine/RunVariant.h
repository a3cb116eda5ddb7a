#pragma once

#include "UData.h"
#include "UKMeans.h"

// The four run variants by their labels, for whatever runs every one of them on a dataset.
struct RunVariant {
  const char* label;
  void (UKMeans::*run)(UData&);
};

inline constexpr RunVariant runVariants[] = {
    {"A", &UKMeans::runBySample},
    {"B", &UKMeans::runByObject},
    {"C", &UKMeans::runWithPruning},
    {"D", &UKMeans::runByExpectedPoint},
};
