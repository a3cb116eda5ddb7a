/*
 * Carries one run of a method program from its options to its files. The constructor settles the
 * dataset's name, checks the output paths and sets up a reader; createOutputs then makes the
 * output files, readObjects loads the samples, and finish writes the clustering and commits the
 * outputs as one group. finish uses the result file that createOutputs made and the objects that
 * readObjects stored, so the calls must come in that order. Failures while opening or loading the
 * dataset are rethrown under the input's own name.
 */
#include "MethodRun.h"

#include <charconv>
#include <cstdio>
#include <iostream>

#include "ClusterTables.h"
#include "DatasetLoad.h"
#include "DistinctOutputs.h"
#include "OutputGroup.h"
#include "OutputPaths.h"
#include "ReaderEnvironment.h"
#include "RunSummary.h"
#include "UCluster.h"
#include "UObject.h"

namespace {

// An option that was not given yields a null pointer, which createOutputs and finish test before
// they touch an optional file.
std::unique_ptr<OutputFile> outputFor(const std::optional<std::string>& name, const char* role) {
  if (!name) return nullptr;
  return std::make_unique<OutputFile>(*name, role, OutputFile::Streams::allowed);
}

// The clusters as the label and centroid tables take them: each cluster's members are the
// sample ids of its objects, in file order.
std::vector<UCluster> clustersOf(const ObjectClustering& clustering, UData& reader) {
  std::vector<UCluster> clusters(clustering.clusterCount);
  const uint32_t dimension = reader.getDimension();
  for (uint32_t c = 0; c < clustering.clusterCount; ++c) {
    UTuple centre(dimension);
    for (uint32_t l = 0; l < dimension; ++l) {
      // The centres lie in one flat array, a row per cluster: with dimension 3, coordinate 1 of
      // cluster 2 is at 2 * 3 + 1 = 7. Widening c first keeps the product out of 32-bit
      // arithmetic.
      centre.setCoordinate(l, static_cast<float>(clustering.centres[size_t{c} * dimension + l]));
    }
    clusters[c].setCentroid(centre);
    clusters[c].setCost(clustering.costs[c]);
  }
  UObject object(0, 0, 0, 1.0);
  // Starts again at the first object, since i has to follow the order in which clusterOf holds the
  // objects.
  reader.rewind();
  for (uint32_t i = 0; reader.hasNext(); ++i) {
    reader.readNext(object);
    UCluster& cluster = clusters[clustering.clusterOf[i]];
    for (uint32_t s = 0; s < object.getSampleCount(); ++s) {
      cluster.addMember(object.sample(s).getId());
    }
  }
  return clusters;
}

}  // namespace

std::string jsonNumber(double value) {
  // The longest shortest form of a double, such as -2.2250738585072014e-308, has 24 characters, so
  // 32 hold any finite value. The value must be finite, as JSON has no spelling for infinity or
  // NaN.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// Keeps a reference to the options and the bare pointer to the program's name, so both must
// outlive the run.
MethodRun::MethodRun(const char* program, const MethodOptions& options)
    : program(program), options(options) {
  givenName = options.datasetName(program);
  const std::string datasetFile = options.readsStandardInput() ? "" : givenName;
  checkOutputPaths(options.namedOutputs(givenName), datasetFile);
  options.resultFileFor(givenName);
  input = std::make_unique<DatasetInput>(givenName, options.table, program, std::cerr,
                                         options.readsStandardInput()
                                             ? DatasetInput::Dash::standardInput
                                             : DatasetInput::Dash::fileName,
                                         options.threads);
  try {
    // A table that fit comes as records already, with no dataset text behind them.
    const UData::Settings settings = readerSettingsFromEnvironment();
    std::optional<RecordStore> records = input->takeRecords();
    reader = records ? std::make_unique<UData>(input->getPath(), std::move(*records))
                     : std::make_unique<UData>(input->getPath(), settings);
  } catch (const Failure& failure) {
    throw input->renamed(failure);
  }
}

MethodRun::~MethodRun() = default;

void MethodRun::createOutputs(const std::vector<NamedOutput>& furtherOutputs) {
  const std::string datasetFile = options.readsStandardInput() ? "" : givenName;
  std::vector<NamedFile> outputs{{options.resultFileFor(givenName), "the result file"},
                                 {options.labelsFile.value_or(""), "the labels file"},
                                 {options.centroidsFile.value_or(""), "the centroids file"},
                                 {options.summaryFile.value_or(""), "the summary file"}};
  for (const NamedOutput& output : furtherOutputs) outputs.push_back({output.path, output.option});
  // All names are compared before the first file is made. Without a dataset option rundm.ini is an
  // input too, and so no output may take its place.
  requireOutputsDistinct(
      {{options.dataset ? "" : "rundm.ini", "the dataset list"}, {datasetFile, "the dataset"}},
      outputs);
  // Only a result file the user named may be a stream; a name derived from the dataset may not.
  result = std::make_unique<OutputFile>(
      options.resultFileFor(givenName), "the result file",
      options.resultFile ? OutputFile::Streams::allowed : OutputFile::Streams::refused);
  labels = outputFor(options.labelsFile, "the labels file");
  centroids = outputFor(options.centroidsFile, "the centroids file");
  summary = outputFor(options.summaryFile, "the summary file");
  // Keeps the caller's order, which is what lets furtherOutput(index) match the caller's list.
  for (const NamedOutput& output : furtherOutputs) {
    further.push_back(std::make_unique<OutputFile>(output.path, output.option));
  }
  if (summary) {
    for (OutputFile* output : {result.get(), labels.get(), centroids.get()}) {
      if (output != nullptr) output->keepChecksum();
    }
  }
}

const UncertainObjects& MethodRun::readObjects() {
  try {
    loadDataset(*reader, options.threads);
    objects = UncertainObjects::readFrom(*reader);
  } catch (const Failure& failure) {
    throw input->renamed(failure);
  }
  return objects;
}

void MethodRun::writeResult(OutputFile& out, const ObjectClustering& clustering) {
  writeClusteringResult(out.stream(), *reader, clustering);
}

void MethodRun::finish(const ObjectClustering& clustering, const std::string& method,
                       const SummaryFields& fields, double seconds) {
  writeResult(*result, clustering);
  OutputGroup outputs;
  // Building the clusters goes through the whole dataset again, so it is done once for both
  // tables, and not at all without them.
  if (labels || centroids) {
    const std::vector<UCluster> clusters = clustersOf(clustering, *reader);
    if (labels) {
      writeLabels(*labels, clusters, *reader, input->getObjectNames());
      outputs.add(*labels);
    }
    if (centroids) {
      writeCentroids(*centroids, clusters, reader->getDimension(), input->getColumnNames());
      outputs.add(*centroids);
    }
  }
  // Their text must have been written by the caller before finish; here they only join the group.
  for (const auto& file : further) outputs.add(*file);
  if (summary) {
    // The listed files are finished before outputList describes them in the summary.
    result->finish();
    if (labels) labels->finish();
    if (centroids) centroids->finish();
    std::string json = "{\"program\":" + jsonString(program) + ",\"method\":" + jsonString(method) +
                       ",\"dataset\":" + jsonString(input->getShownName()) +
                       ",\"objects\":" + std::to_string(objects.size()) +
                       ",\"samples\":" + std::to_string(objects.sampleCount()) +
                       ",\"dimension\":" + std::to_string(objects.getDimension()) +
                       ",\"threads\":" + std::to_string(options.threads) +
                       ",\"clusters\":" + std::to_string(clustering.clusterCount) +
                       ",\"total_cost\":" + jsonNumber(clustering.totalCost);
    // Only the name is quoted here: a value such as null or [3,7] goes in bare.
    for (const auto& [name, value] : fields) json += "," + jsonString(name) + ":" + value;
    json += ",\"wall_seconds\":" + jsonNumber(seconds) +
            ",\"outputs\":" + outputList({result.get(), labels.get(), centroids.get()}) + "}\n";
    summary->put(json);
    outputs.add(*summary);
  }
  outputs.add(*result);
  outputs.commit();
}
