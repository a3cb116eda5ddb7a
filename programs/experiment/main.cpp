// The accuracy experiment in one program: generates the datasets, clusters them with every
// run variant, scores each clustering against that of the exact points and prints the
// table; with --sweep, does so over radii and seeds and also writes the means as CSV and as
// an SVG chart.
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "CommandLine.h"
#include "Experiment.h"
#include "ExperimentOptions.h"
#include "Failure.h"
#include "OutputFile.h"
#include "OutputGroup.h"
#include "OutputPaths.h"
#include "ProcessWrapper.h"
#include "ScoreTables.h"
#include "Sweep.h"
#include "SweepChart.h"

namespace fs = std::filesystem;

namespace {

// States the setting behind the chart's means. The swept quantity gets no fixed value: a radius
// sweep shows, say, "S = 10" and no radius, while a sweep over samples shows the radius and just
// "S samples".
std::string chartSubtitle(const ExperimentOptions& options) {
  const GeneratorOptions& g = options.generation;
  const std::string source = g.synthetic ? std::to_string(g.points) + " synthetic points"
                                         : fs::path(g.inputFile).filename().string();
  // Indexed by the value of g.scale below, so the entries must keep the order of the Scale
  // enumerators; the entry for value 0 adds nothing to the subtitle.
  const char* const scales[] = {"", ", min-max scaled", ", z-scores"};
  const std::string model = g.shape == UncertaintyModel::Shape::gaussian ? "Gaussian" : "uniform";
  const bool overSamples = options.sweepOver == ExperimentOptions::SweepOver::samples;
  std::string around;
  if (options.models.empty()) {
    around = modelName(g.samplesAround);
  } else {
    // Two models named A and B give "A or B"; one alone gets no " or ".
    for (const auto centre : options.models) {
      around += (around.empty() ? "" : " or ") + std::string(modelName(centre));
    }
  }
  const std::string samples = overSamples ? "S samples" : "S = " + std::to_string(g.samples);
  // A stream writes 0.05 as "0.05", where std::to_string would give "0.050000".
  std::ostringstream radius;
  radius << g.radius;
  const std::string where =
      overSamples ? ", radius " + radius.str() + (g.radiusRelative ? " of the range" : "") : "";
  const std::string seeding =
      options.seeding == Seeding::kMeansPlusPlus
          ? "k-means++, best of " + std::to_string(options.restarts) + " restarts"
          : "first-sample seeding";
  return source + scales[static_cast<int>(g.scale)] + ", " + model + " model" + where + ", " +
         samples + " around the " + around + " point, K = " + std::to_string(g.clusters) +
         ", seeds 1 to " + std::to_string(options.seeds) + ", " + seeding;
}

int runSweep(const ExperimentOptions& options) {
  createOutputDirectory(options.outputDirectory);
  const fs::path directory = options.outputDirectory;
  const std::string name = options.generation.datasetName();
  // Created first, so that an unwritable directory costs no run; the earlier files stay
  // until the new ones are complete.
  const bool overSamples = options.sweepOver == ExperimentOptions::SweepOver::samples;
  // The two kinds of sweep have stems of their own, so one does not replace the other's files:
  // dataset "d" gives d.sweep.csv, d.sweep-runs.csv and d.sweep.svg, or d.sweep-samples.csv and so
  // on.
  const std::string stem = name + (overSamples ? ".sweep-samples" : ".sweep");
  const std::string csvName = (directory / (stem + ".csv")).string();
  const std::string runsName = (directory / (stem + "-runs.csv")).string();
  const std::string svgName = (directory / (stem + ".svg")).string();
  // Has to precede the OutputFile objects below, so that none is opened on a path that is the
  // input file.
  for (const std::string& output : {csvName, runsName, svgName}) {
    refuseToOverwrite(options.generation.inputFile, output);
  }
  OutputFile csv(csvName, "the sweep table");
  OutputFile runs(runsName, "the table of the sweep's runs");
  OutputFile svg(svgName, "the sweep chart");
  // The run reports to stderr, which leaves stdout to the table printed at the end.
  const std::vector<SweepPoint> points = Sweep(options).run(std::cerr);
  const char* axis = overSamples ? "samples" : "radius";
  csv.put(sweepCsv(points, axis));
  runs.put(sweepRunsCsv(points, axis));
  const std::string title =
      std::string(measureName(options.measure)) +
      (overSamples ? " against samples per object" : " against uncertainty radius");
  const std::string xLabel = overSamples ? "samples per uncertain object (S)"
                                         : "uncertainty radius (fraction of each column's range)";
  svg.put(SweepChart(title, chartSubtitle(options), xLabel, options.measure, options.yLow,
                     options.yHigh)
              .svg(points));
  // The tables and their chart land together.
  OutputGroup outputs;
  outputs.add(csv);
  outputs.add(runs);
  outputs.add(svg);
  outputs.commit();
  // Comes after the commit, so the table reaches stdout only once commit has returned.
  printSweep(std::cout, points, axis);
  return 0;
}

// Help and version are answered before the options are read, so they do not depend on the checks
// in ExperimentOptions::from. A sweep then takes its own path; otherwise one experiment runs and
// its scores are printed.
int runProgram(const CommandLine& line) {
  if (line.answeredHelpOrVersion(std::cout)) return 0;
  const ExperimentOptions options = ExperimentOptions::from(line);
  if (options.sweep) return runSweep(options);
  Experiment experiment(options.generation, options.clusteringSettings());
  experiment.addMethods(options.methods);
  printScores(std::cout, experiment.run(std::cerr));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is parsed inside the lambda, so that a failure in parsing is handled like one
  // in the run.
  return runReportingFailures("ravlek-experiment", [&] {
    return runProgram(CommandLine(ExperimentOptions::programSpec(), argc, argv));
  });
}
