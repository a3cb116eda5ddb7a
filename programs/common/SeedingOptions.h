#pragma once

#include "CommandLine.h"
#include "RunSettings.h"

// The seeding options that the clustering programs share: --init, --seed and --restarts.
inline constexpr OptionSpec initOption{"init", 0, "first|kmeans++",
                                       "seeding: the first samples of the first objects\n"
                                       "(first, the default) or k-means++ among the\n"
                                       "objects' first samples"};
inline constexpr OptionSpec seedOption{
    "seed", 0, "N",
    "the seed of k-means++ (default 0); a seed gives\nthe same centroids on every machine"};
inline constexpr OptionSpec restartsOption{
    "restarts", 0, "N",
    "with --init kmeans++: N runs, restart r seeded\nfrom seed + r, keeping the one of lowest "
    "total\ncost (default 1)"};

// Seeding, seed and restarts from the command line into `settings`, the other settings
// left as they are; `defaultSeeding` stands when --init is not given. A bad value, --seed
// without k-means++, or more than one restart with first-sample seeding (every restart
// would be the same run) is a Failure with status 2 naming the option.
void takeSeedingOptions(const CommandLine& line, RunSettings& settings,
                        Seeding defaultSeeding = Seeding::firstSamples);
