/*
 * Produces the dataset files of one generator run. The normal path gets exact points from a file
 * or from synthetic clusters, optionally shuffles them, scales the columns, derives the
 * uncertainty radii from the scaled values and hands everything to the writer. Labels travel
 * beside the points and must stay in the same order. The conversion path shares only the notes and
 * path checks and draws no random numbers.
 */
#include "Generator.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ColumnScaling.h"
#include "DistinctOutputs.h"
#include "ExactPoints.h"
#include "Failure.h"
#include "FieldSplitter.h"
#include "OutputFile.h"
#include "OutputPaths.h"
#include "PointFile.h"
#include "RandomSource.h"
#include "SyntheticClusters.h"
#include "TableDataset.h"
#include "UncertainDatasetWriter.h"
#include "UncertaintyModel.h"

namespace fs = std::filesystem;

namespace {

// Silent when nothing was skipped; otherwise one line such as "ravlek-gen: note: skipped 2 columns
// without numbers: 'a', 'b': t.csv".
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

void noteCountsRow(const PointFile& input, const std::string& fileName, std::ostream& notes) {
  if (!input.hasCountsRow) return;
  const CountsRow& counts = input.countsRow;
  notes << "ravlek-gen: note: first row read as counts (" << counts.rows << " rows, "
        << counts.features << " features, classes";
  for (size_t c = 0; c < counts.classes.size(); ++c) {
    notes << (c == 0 ? " '" : ", '") << printable(counts.classes[c]) << "'";
  }
  notes << "); the last column, 'class', is no coordinate: " << fileName << std::endl;
}

void noteIncompleteRows(uint64_t rows, const std::string& fileName, std::ostream& notes) {
  if (rows == 0) return;
  notes << "ravlek-gen: note: skipped " << rows << (rows == 1 ? " row" : " rows")
        << " with a missing value: " << fileName << std::endl;
}

// One label per line, in object order.
void writeLabels(const std::string& fileName, const std::vector<std::string>& labels) {
  OutputFile file(fileName);
  for (const std::string& label : labels) {
    file.put(label);
    file.put('\n');
  }
  file.close();
}

// Both handlers are empty on purpose: they fall through to the throw below, which turns a failed
// allocation, or a size beyond what a container can hold, into a bad-input failure that names
// --points. Other exceptions pass through.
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

// A relative radius becomes one radius per column: with 0.05, a column spanning 2 to 12 gets 0.5,
// and a constant column gets 0. An absolute radius is the same for every column.
UncertaintyModel modelFor(const GeneratorOptions& options, const ExactPoints& points) {
  std::vector<double> radii(points.getDimension(), options.radius);
  if (options.radiusRelative) {
    for (uint32_t d = 0; d < points.getDimension(); ++d) {
      radii[d] = options.radius * points.columnRange(d);
    }
  }
  return UncertaintyModel(options.shape, std::move(radii));
}

// Fisher-Yates from the last row down, from a generator of its own, so that the order of
// the rows is all that changes: the draws of the uncertainty are the same as before.
void shuffleRows(ExactPoints& points, std::vector<std::string>& labels, uint64_t seed) {
  RandomSource random(seed);
  const uint32_t dimension = points.getDimension();
  // `i` is one past the row being settled, so the unsigned counter stops at 1 without wrapping,
  // and 0 or 1 rows need no step.
  for (uint64_t i = points.getCount(); i > 1; --i) {
    const uint64_t j = random.below(i);
    std::swap_ranges(points.row(i - 1), points.row(i - 1) + dimension, points.row(j));
    // Labels move with their rows, so that line n of the label file still belongs to object n.
    if (!labels.empty()) std::swap(labels[i - 1], labels[j]);
  }
}

void writeText(const std::string& fileName, const std::string& text) {
  OutputFile file(fileName);
  file.put(text);
  file.close();
}

}  // namespace

void Generator::convert(std::ostream& notes) {
  const std::string name = options.datasetName();
  const std::string path = (fs::path(options.outputDirectory) / (name + ".data")).string();
  // With the default name and directory, an input d.data in the current directory would also be
  // the output, hence the check before any file is opened.
  requireOutputsDistinct({{options.inputFile, "the input file"}}, {{path, "the output file"}});
  TableDataset table =
      TableDataset::read(options.inputFile, options.table, options.table.format, options.inputFile);
  noteSkippedColumns(table.getSkippedColumns(), options.inputFile, notes);
  noteIncompleteRows(table.getIncompleteRows(), options.inputFile, notes);
  // Follows the reading, so that a table refused there leaves no new directory behind.
  createOutputDirectory(options.outputDirectory);
  OutputFile file(path);
  table.write([&](std::string_view text) { file.put(text); });
  file.close();
}

void Generator::run(std::ostream& notes) {
  if (options.convert) {
    convert(notes);
    return;
  }
  // One stream serves the synthetic points first and the writer's draws later; an extra draw in
  // between would change the files that a given seed produces.
  RandomSource random(options.seed);
  // A placeholder without columns, replaced in either branch below. The labels stay empty for
  // synthetic points.
  ExactPoints points({});
  std::vector<std::string> labels;
  if (options.synthetic) {
    points = syntheticPoints(options, random);
  } else {
    PointFile input = readPointFile(options.inputFile, options.columns);
    noteCountsRow(input, options.inputFile, notes);
    noteSkippedColumns(input.skippedColumns, options.inputFile, notes);
    noteIncompleteRows(input.incompleteRows, options.inputFile, notes);
    points = std::move(input.points);
    labels = std::move(input.labels);
  }
  if (options.shuffleSeed) shuffleRows(points, labels, *options.shuffleSeed);
  scaleColumns(points, options.scale);
  // Has to follow scaleColumns, because a relative radius is a fraction of the scaled range: under
  // minmax, 0.05 gives 0.05 for a column that is not constant.
  const UncertaintyModel model = modelFor(options, points);
  UncertainDatasetWriter writer(points, model, options.samples, options.samplesAround);

  const std::string name = options.datasetName();
  // Bare names for rundm.ini; `paths` below holds the same names with the directory, for writing.
  const UncertainDatasetWriter::FileNames datasets{name + ".data", name + ".real", name + ".rand"};
  const fs::path directory = options.outputDirectory;
  const auto inDirectory = [&](const std::string& file) { return (directory / file).string(); };
  const UncertainDatasetWriter::FileNames paths{
      inDirectory(datasets.data), inDirectory(datasets.real), inDirectory(datasets.rand)};
  const std::string runConfiguration = inDirectory("rundm.ini");
  const std::string clusterCount = inDirectory("k");
  const std::string labelFile = inDirectory(name + ".labels");
  // All six paths are compared, even if the labels or the configuration are not going to be
  // written, and before the directory is created.
  requireOutputsDistinct({{options.inputFile, "the input file"}},
                         {{paths.data, "the output file"},
                          {paths.real, "the output file"},
                          {paths.rand, "the output file"},
                          {runConfiguration, "the output file"},
                          {clusterCount, "the output file"},
                          {labelFile, "the output file"}});

  createOutputDirectory(options.outputDirectory);
  writer.write(random, paths);
  if (options.writesLabels()) writeLabels(labelFile, labels);
  if (options.writeConfiguration) {
    // Names relative to the output directory, where the clustering programs run.
    writeText(runConfiguration, datasets.data + " " + datasets.real + " " + datasets.rand + "\n");
    writeText(clusterCount, std::to_string(options.clusters) + "\n");
  }
}
