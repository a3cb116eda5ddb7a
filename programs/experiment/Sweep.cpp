#include "Sweep.h"

#include <filesystem>
#include <ostream>
#include <sstream>

#include "Experiment.h"

namespace {

void addTo(Scores& sum, const Scores& scores) {
  sum.rankShare += scores.rankShare;
  sum.bestMatch += scores.bestMatch;
  sum.adjustedRand += scores.adjustedRand;
}

void divide(Scores& sum, double count) {
  sum.rankShare /= count;
  sum.bestMatch /= count;
  sum.adjustedRand /= count;
}

}  // namespace

std::vector<SweepPoint> Sweep::run(std::ostream& notes) {
  GeneratorOptions generation = options.generation;
  generation.outputDirectory =
      (std::filesystem::path(options.outputDirectory) / sweepRunDirectory()).string();
  generation.radiusRelative = true;
  std::ostringstream laterNotes;

  std::vector<SweepPoint> points;
  for (const double radius : options.radii) {
    SweepPoint point{radius, {}};
    generation.radius = radius;
    for (uint32_t seed = 1; seed <= options.seeds; ++seed) {
      generation.seed = seed;
      const bool first = points.empty() && seed == 1;
      const ExperimentScores scores =
          Experiment(generation, options.threads).run(first ? notes : laterNotes);
      laterNotes.str("");
      for (size_t v = 0; v < variantCount; ++v) addTo(point.mean.variants[v], scores.variants[v]);
      addTo(point.mean.rand, scores.rand);
    }
    for (Scores& scores : point.mean.variants) divide(scores, options.seeds);
    divide(point.mean.rand, options.seeds);
    points.push_back(point);
  }
  return points;
}
