/*
 * Moves datasets and result files between disk and flat tables. readDatasetFile loads the whole
 * file through UData and flattens its store; writeDatasetFile goes the other way, building a store
 * from arrays and printing it object by object. Result files have a parser of their own,
 * ResultFileReader, which streams through header, clusters and objects in file order and checks
 * each count against the bytes left before relying on it. In the tables, entry k of each
 * per-sample vector and row k of the coordinates belong to the same sample.
 */
#include "DatasetFiles.h"

#include <algorithm>
#include <limits>

#include "ClusterTables.h"
#include "Failure.h"
#include "OutputFile.h"
#include "TextReader.h"
#include "UData.h"

namespace {

// The reader keeps every record in memory, however large: the arrays hold them anyway.
UData::Settings everyRecordInMemory() {
  UData::Settings settings;
  settings.spill.enabled = false;
  settings.recordMemory = std::numeric_limits<uint64_t>::max();
  return settings;
}

void putObjectLine(OutputFile& out, const ObjectRecord& object) {
  out.putNumber(object.id);
  out.put(' ');
  out.putNumber(object.sampleCount);
  out.put(' ');
  out.putNumber(object.probability);
  out.put('\n');
}

void putSampleLine(OutputFile& out, const ObjectRecord& object, uint32_t s) {
  out.putNumber(object.sampleId(s));
  const float* x = object.sample(s);
  for (uint32_t l = 0; l < object.dimension; ++l) {
    out.put(' ');
    out.putNumber(x[l]);
  }
  out.put(' ');
  out.putNumber(object.sampleProbability(s));
  out.put('\n');
}

}  // namespace

SampleTable readDatasetFile(const std::string& path) {
  UData reader(path, everyRecordInMemory());
  SampleTable table;
  table.dimension = reader.getDimension();
  // With no objects there is no first sample to take coordinates from, so the table goes back with
  // its dimension alone.
  if (reader.getObjectCount() == 0) return table;
  reader.loadRecords(0);
  const RecordStore* records = reader.records();
  if (records == nullptr) throw Failure::notEnoughMemory("the records of the dataset", 0, path);
  const uint64_t samples = records->getSampleCount();
  // The store keeps all samples' coordinates in one block, so one copy takes them. The loops below
  // visit samples in the same order, which keeps the vectors aligned.
  table.coordinates.assign(records->sampleCoordinates(0),
                           records->sampleCoordinates(0) + samples * table.dimension);
  table.objects.reserve(samples);
  table.sampleWeights.reserve(samples);
  table.sampleIds.reserve(samples);
  for (uint32_t i = 0; i < records->getObjectCount(); ++i) {
    const ObjectRecord object = records->object(i);
    table.objectWeights.push_back(object.probability);
    table.objectIds.push_back(object.id);
    for (uint32_t s = 0; s < object.sampleCount; ++s) {
      table.objects.push_back(i);
      table.sampleWeights.push_back(object.sampleProbability(s));
      table.sampleIds.push_back(object.sampleId(s));
    }
  }
  return table;
}

void writeDatasetFile(const std::string& path, const SampleArrays& arrays) {
  // Built before the output is opened, so arrays that are refused fail without touching the path.
  // Rows come out grouped by object, and the ids written are the store's own numbers, not the
  // caller's object values.
  ArrayRecords built(arrays);
  const RecordStore records = built.takeStore();
  OutputFile out(path, "the dataset");
  out.putNumber(records.getObjectCount());
  out.put(' ');
  out.putNumber(records.getDimension());
  out.put('\n');
  for (uint32_t i = 0; i < records.getObjectCount(); ++i) {
    const ObjectRecord object = records.object(i);
    putObjectLine(out, object);
    for (uint32_t s = 0; s < object.sampleCount; ++s) putSampleLine(out, object, s);
  }
  out.close();
}

namespace {

// Good for one read: the table is filled as the stream advances and then moved out. The three
// steps must run in this order, since the header's counts steer the other two.
class ResultFileReader {
 public:
  explicit ResultFileReader(const std::string& path) : in(path, Failure::cannotOpen) {}

  ResultTable read() {
    readHeader();
    readClusters();
    readObjects();
    return std::move(table);
  }

 private:
  // Tables are sized by what the rest of the file can hold, never by a count alone.
  void requireRoom(uint64_t count, uint64_t itemsPerRecord, const char* what) const {
    // The min keeps the unsigned subtraction from wrapping should the offset ever pass the file
    // size.
    const uint64_t left = in.getFileSize() - std::min(in.offset(), in.getFileSize());
    // Reckons two bytes an item, a character and a separator: 100 bytes left and 5 items a record
    // allow 10 records. Dividing, rather than multiplying the count, cannot overflow.
    if (count > left / (2 * itemsPerRecord)) {
      in.failAtLastItem(std::string(what) + " " + std::to_string(count) + " cannot fit in the " +
                        std::to_string(left) + " bytes left in the file");
    }
  }

  void readHeader() {
    in.setRecord("header");
    objectCount = in.readUnsigned("object count");
    table.samples.dimension = in.readUnsigned("dimension");
    table.clusterCount = in.readUnsigned("cluster count");
    table.totalCost = in.readDouble("total cost");
    // A cluster takes a name, a cost and its coordinates. The sum is widened first, so a huge
    // dimension cannot wrap it to a small number.
    requireRoom(table.clusterCount, uint64_t{table.samples.dimension} + 2, "cluster count");
    // Only an object's own three items are counted, as it may have no samples.
    requireRoom(objectCount, 3, "object count");
  }

  void readClusters() {
    for (uint32_t j = 0; j < table.clusterCount; ++j) {
      in.setRecord("cluster", j);
      // Read to step past it; a cluster is known by its position.
      in.readWord("cluster name");
      table.costs.push_back(in.readDouble("cluster cost"));
      for (uint32_t l = 0; l < table.samples.dimension; ++l) {
        table.centroids.push_back(in.readDouble("centroid coordinate"));
      }
    }
  }

  void readObjects() {
    // Shared by all objects, so take() has to close each one before the next adds its samples.
    ObjectLabel label(table.clusterCount);
    SampleTable& samples = table.samples;
    for (uint32_t i = 0; i < objectCount; ++i) {
      in.setRecord("object", i);
      samples.objectIds.push_back(in.readUnsigned("object id"));
      const uint32_t count = in.readUnsigned("sample count");
      // Each sample line holds a cluster number, an id, the coordinates and a probability.
      requireRoom(count, uint64_t{samples.dimension} + 3, "sample count");
      samples.objectWeights.push_back(in.readDouble("object probability"));
      for (uint32_t s = 0; s < count; ++s) {
        const uint32_t cluster = in.readUnsigned("cluster number");
        // The count itself is let through: with 3 clusters, 0 to 2 name a cluster, 3 becomes -1
        // below and 4 fails.
        if (cluster > table.clusterCount) {
          in.failAtLastItem("cluster number " + std::to_string(cluster) + " beyond the " +
                            std::to_string(table.clusterCount) + " clusters");
        }
        samples.sampleIds.push_back(in.readUnsigned("sample id"));
        for (uint32_t l = 0; l < samples.dimension; ++l) {
          samples.coordinates.push_back(in.readFloat("coordinate"));
        }
        const double probability = in.readDouble("sample probability");
        samples.sampleWeights.push_back(probability);
        samples.objects.push_back(i);
        // The writer numbers a sample in no cluster K.
        const bool inCluster = cluster < table.clusterCount;
        table.sampleClusters.push_back(inCluster ? static_cast<int32_t>(cluster) : -1);
        // Samples in no cluster keep their weight in the table but have no say in the object's
        // label.
        if (inCluster) label.add(cluster, probability);
      }
      table.objectLabels.push_back(static_cast<int32_t>(label.take()));
    }
  }

  TextReader in;
  uint32_t objectCount = 0;
  ResultTable table;
};

}  // namespace

ResultTable readResultFile(const std::string& path) {
  // The reader is a temporary, so the file is let go once the table has been moved out.
  return ResultFileReader(path).read();
}
