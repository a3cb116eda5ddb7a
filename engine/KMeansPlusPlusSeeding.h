#pragma once

#include <cstdint>
#include <vector>

#include "Failure.h"
#include "UData.h"
#include "UTuple.h"

// k-means++ seeding: the first seed drawn uniformly, each next one with probability
// proportional to its squared distance to the nearest seed chosen so far. The candidates
// are the objects' first samples, the points the first-sample seeding takes, so both
// seedings choose among the same points and differ only in which.
//
// The draws come from RandomEngine seeded with `seed` and use exact arithmetic only (an
// integer draw for the first seed; then one uniform on a 2^-53 grid scaled by a sum of
// doubles formed in file order), so a seed gives the same seeds on every machine.
//
// A candidate at distance 0 from a seed weighs nothing and is never drawn again, so the
// seeds are distinct; fewer than k come back only when the dataset has fewer distinct
// first samples. The dataset is read in passes: one partial pass to fetch each seed and
// one full pass per seed to update every object's distance to its nearest seed, the one
// double per object kept between passes. An object without samples is a Failure with
// status -1, as it is for the first-sample seeding.
std::vector<UTuple> kMeansPlusPlusSeeds(UData& reader, uint32_t k, uint64_t seed);
// The same draws among the first samples of a dataset of `objectCount` objects, gathered
// beforehand in file order: all of them, or those before the first object without samples,
// which `firstEmptyObject` then describes; the draws fail with it wherever the reader's
// would meet that object.
std::vector<UTuple> kMeansPlusPlusSeeds(uint32_t objectCount,
                                        const std::vector<UTuple>& firstSamples,
                                        const Failure* firstEmptyObject, uint32_t k, uint64_t seed);
