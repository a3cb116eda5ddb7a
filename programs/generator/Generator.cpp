#include "Generator.h"

#include <filesystem>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DistinctOutputs.h"
#include "ExactPoints.h"
#include "Failure.h"
#include "FieldSplitter.h"
#include "OutputFile.h"
#include "PointFile.h"
#include "RandomSource.h"
#include "SyntheticClusters.h"
#include "UncertainDatasetWriter.h"
#include "UncertaintyModel.h"

namespace fs = std::filesystem;

namespace {

void noteSkippedColumns(const std::vector<std::string>& skipped, const std::string& fileName,
                        std::ostream& notes) {
  if (skipped.empty()) return;
  notes << "ravlek-gen: note: skipped " << skipped.size()
        << (skipped.size() == 1 ? " column" : " columns") << " without numbers:";
  for (size_t c = 0; c < skipped.size(); ++c) {
    notes << (c == 0 ? " '" : ", '") << printable(skipped[c]) << "'";
  }
  notes << ": " << fileName << std::endl;
}

ExactPoints syntheticPoints(const GeneratorOptions& options, RandomSource& random) {
  try {
    return makeSyntheticClusters(options.points, options.clusters, options.dimension,
                                 options.spread, random);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  throw Failure(Failure::badInput,
                "not enough memory for " + std::to_string(options.points) +
                    " points of dimension " + std::to_string(options.dimension),
                "--points");
}

UncertaintyModel modelFor(const GeneratorOptions& options, const ExactPoints& points) {
  std::vector<double> radii(points.dimension(), options.radius);
  if (options.radiusRelative) {
    for (uint32_t d = 0; d < points.dimension(); ++d) {
      radii[d] = options.radius * points.columnRange(d);
    }
  }
  return UncertaintyModel(options.shape, std::move(radii));
}

void createDirectory(const std::string& directory) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error || !fs::is_directory(directory)) {
    throw Failure(Failure::cannotWrite,
                  "cannot create the output directory" + (error ? ": " + error.message() : ""),
                  directory);
  }
}

void writeText(const std::string& fileName, const std::string& text) {
  OutputFile file(fileName);
  file.put(text);
  file.close();
}

}  // namespace

void Generator::run(std::ostream& notes) {
  RandomSource random(options.seed);
  ExactPoints points({});
  if (options.synthetic) {
    points = syntheticPoints(options, random);
  } else {
    PointFile input = readPointFile(options.inputFile);
    noteSkippedColumns(input.skippedColumns, options.inputFile, notes);
    points = std::move(input.points);
  }
  const UncertaintyModel model = modelFor(options, points);
  UncertainDatasetWriter writer(points, model, options.samples);

  const std::string name = options.datasetName();
  const UncertainDatasetWriter::FileNames datasets{name + ".data", name + ".real", name + ".rand"};
  const fs::path directory = options.outputDirectory;
  const auto inDirectory = [&](const std::string& file) { return (directory / file).string(); };
  const UncertainDatasetWriter::FileNames paths{
      inDirectory(datasets.data), inDirectory(datasets.real), inDirectory(datasets.rand)};
  const std::string runConfiguration = inDirectory("rundm.ini");
  const std::string clusterCount = inDirectory("k");
  requireOutputsDistinct({{options.inputFile, "the input file"}},
                         {{paths.data, "the output file"},
                          {paths.real, "the output file"},
                          {paths.rand, "the output file"},
                          {runConfiguration, "the output file"},
                          {clusterCount, "the output file"}});

  createDirectory(options.outputDirectory);
  writer.write(random, paths);
  if (options.writeConfiguration) {
    // Names relative to the output directory, where the clustering programs run.
    writeText(runConfiguration, datasets.data + " " + datasets.real + " " + datasets.rand + "\n");
    writeText(clusterCount, std::to_string(options.clusters) + "\n");
  }
}
