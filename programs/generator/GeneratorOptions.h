#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ColumnChoice.h"
#include "ColumnScaling.h"
#include "CommandLine.h"
#include "TableReading.h"
#include "UncertainDatasetWriter.h"
#include "UncertaintyModel.h"

// What ravlek-gen is asked to do, from its command line.
struct GeneratorOptions {
  // The exact points: an input file, or synthetic clusters.
  std::string inputFile;
  ColumnChoice columns;  // of the input file
  bool synthetic = false;
  uint32_t points = 1000;
  uint32_t dimension = 2;
  double spread = 0.05;
  // The number of synthetic clusters and the K written to the file k.
  uint32_t clusters = 3;
  bool clustersGiven = false;

  UncertaintyModel::Shape shape = UncertaintyModel::Shape::uniform;
  // Half-width or standard deviation: absolute, or a fraction of each column's range.
  double radius = 0.05;
  bool radiusRelative = true;
  uint32_t samples = 10;
  UncertainDatasetWriter::SampleCentre samplesAround =
      UncertainDatasetWriter::SampleCentre::reported;
  Scale scale = Scale::none;  // of the exact points, before the uncertainty
  uint64_t seed = 1;
  // Set by the experiment's --shuffle: the exact points (and their labels) are permuted
  // with a generator of this seed before anything is drawn.
  std::optional<uint64_t> shuffleSeed;

  std::string name;  // empty: the input file's stem, or "synthetic"
  std::string outputDirectory = ".";
  bool writeConfiguration = false;

  // --convert: the input table written as one dataset, NAME.data, without noise: points
  // or samples as the clustering programs read them (TableDataset.h).
  bool convert = false;
  TableReading table;

  // The options' table, which parsing and --help both read.
  static ProgramSpec programSpec();
  // A malformed value or options that contradict each other are a Failure with status 2.
  static GeneratorOptions from(const CommandLine& line);

  // The dataset name the files are called after.
  std::string datasetName() const;
  bool writesLabels() const { return !columns.label.empty(); }
};
