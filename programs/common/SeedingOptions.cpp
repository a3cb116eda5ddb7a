/*
 * Fills the seeding settings from the command line, settling the kind of seeding first because the
 * checks on seed and restarts depend on it.
 */
#include "SeedingOptions.h"

#include <string>

#include "Failure.h"

void takeSeedingOptions(const CommandLine& line, RunSettings& settings, Seeding defaultSeeding) {
  // The value is the position in this list, so the order matters: 1 is kmeans++.
  const std::optional<size_t> init = line.choiceValue("init", {"first", "kmeans++"});
  settings.seeding = !init         ? defaultSeeding
                     : *init == 1u ? Seeding::kMeansPlusPlus
                                   : Seeding::firstSamples;
  const std::optional<uint64_t> seed = line.unsigned64Value("seed");
  // Tests the settled seeding rather than --init itself, so a program whose default is k-means++
  // accepts --seed alone.
  if (seed && settings.seeding != Seeding::kMeansPlusPlus) {
    throw Failure(Failure::badInput, "--seed is the seed of k-means++: it needs --init kmeans++",
                  "command line");
  }
  settings.seed = seed.value_or(settings.seed);
  const std::optional<uint32_t> restarts = line.unsignedValue("restarts", 1);
  // An explicit --restarts 1 passes with either seeding.
  if (restarts && *restarts > 1 && settings.seeding != Seeding::kMeansPlusPlus) {
    throw Failure(Failure::badInput,
                  "restarts from first-sample seeding would all be the same run: --restarts " +
                      std::to_string(*restarts) + " needs --init kmeans++",
                  "--restarts");
  }
  settings.restarts = restarts.value_or(settings.restarts);
}
