// The accuracy experiment in one program: generates the datasets, clusters them with every
// run variant, scores each clustering against that of the exact points and prints the
// table; with --sweep, does so over radii and seeds and also writes the means as CSV and as
// an SVG chart.
#include <filesystem>
#include <iostream>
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

std::string chartSubtitle(const ExperimentOptions& options) {
  const GeneratorOptions& g = options.generation;
  const std::string source = g.synthetic
                                 ? std::to_string(g.points) + " synthetic points"
                                 : "the points of " + fs::path(g.inputFile).filename().string();
  return source + ", K = " + std::to_string(g.clusters) + ", " + std::to_string(g.samples) +
         " samples around the " +
         (g.samplesAround == UncertainDatasetWriter::SampleCentre::exact ? "exact" : "reported") +
         " point, " +
         (options.seeds == 1 ? std::string("seed 1")
                             : "mean of seeds 1 to " + std::to_string(options.seeds));
}

int runSweep(const ExperimentOptions& options) {
  createOutputDirectory(options.outputDirectory);
  const fs::path directory = options.outputDirectory;
  const std::string name = options.generation.datasetName();
  // Created first, so that an unwritable directory costs no run; the earlier files stay
  // until the new ones are complete.
  const std::string csvName = (directory / (name + ".sweep.csv")).string();
  const std::string svgName = (directory / (name + ".sweep.svg")).string();
  refuseToOverwrite(options.generation.inputFile, csvName);
  refuseToOverwrite(options.generation.inputFile, svgName);
  OutputFile csv(csvName, "the sweep table");
  OutputFile svg(svgName, "the sweep chart");
  const std::vector<SweepPoint> points = Sweep(options).run(std::cerr);
  csv.put(sweepCsv(points));
  svg.put(SweepChart("Best-matching share against uncertainty radius", chartSubtitle(options))
              .svg(points));
  // The table and its chart land together.
  OutputGroup outputs;
  outputs.add(csv);
  outputs.add(svg);
  outputs.commit();
  printSweep(std::cout, points);
  return 0;
}

int runProgram(const CommandLine& line) {
  if (line.answeredHelpOrVersion(std::cout)) return 0;
  const ExperimentOptions options = ExperimentOptions::from(line);
  if (options.sweep) return runSweep(options);
  printScores(std::cout, Experiment(options.generation, options.threads).run(std::cerr));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return runReportingFailures("ravlek-experiment", [&] {
    return runProgram(CommandLine(ExperimentOptions::programSpec(), argc, argv));
  });
}
