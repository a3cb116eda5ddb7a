#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ContingencyTable.h"
#include "LabelMap.h"
#include "RealAssignment.h"
#include "TextReader.h"

// Reads one result file in a single streaming pass: the header, the cluster section
// (into a label map), then the object section, either as the real file or as a compared
// one. Items are whitespace-separated; line breaks mean nothing, the header's counts say
// how much to read, and anything after the last expected item is never read.
//
// Every fault of the file is a Failure with status 2 naming the file, the record (header,
// cluster i, object i) and the line: a file that cannot be opened or ends early, text
// where a number belongs, and the faults that would make a ratio meaningless (see the
// members below).
class ResultReader {
 public:
  explicit ResultReader(std::string fileName);
  ~ResultReader();

  void readHeader();
  uint32_t getObjectCount() const { return objects; }
  uint32_t getDimension() const { return dimensions; }
  uint32_t getClusterCount() const { return clusters; }
  const std::string& getFileName() const { return in.getFileName(); }

  // A compared file must describe the real file's objects: objects are paired by their
  // position, and every sample line is read with the real dimension.
  void requireShapeOf(const ResultReader& real) const;

  // The cluster lines, right after the header. A cluster's number is its line's position;
  // the word that starts the line is not interpreted.
  LabelMap readClusterSection();

  // The object section of the real file: exactly one sample line per object, whose
  // cluster number must lie in `labels`; the probabilities must have a finite sum above
  // 0.
  RealAssignment readRealObjects(LabelMap labels);

  // The object section of a compared file: the probability of every sample whose
  // cluster's label equals the label of the real object at the same position. Every
  // sample's cluster number must lie in `labels` (the writer's "found in no cluster"
  // number K does not), and every sample probability must be at least 0. With tables
  // (real labels by this file's cluster numbers), every sample's probability is also added
  // to its cell of `samples`, and every object counts 1 in `byObject`, in the column of the
  // cluster that holds most of its samples' probability (equal masses: the lower cluster;
  // an object without samples: the column after the last cluster).
  double matchedMass(const LabelMap& labels, const RealAssignment& real,
                     ContingencyTable* samples = nullptr, ContingencyTable* byObject = nullptr);

 private:
  // How many of `count` records of at least `itemsPerRecord` items the rest of the file
  // can hold: tables are sized by that, never by a count alone.
  uint32_t countThatFits(uint32_t count, uint64_t itemsPerRecord) const;
  uint32_t readClusterNumber(const char* what, uint32_t clusterCount);
  void skipCoordinates();
  void requireWeight(double probability) const;
  void addToObjectMass(uint32_t cluster, double probability);
  uint32_t majorityCluster(uint32_t clusterCount) const;

  TextReader in;
  uint64_t headerOffset = 0;
  uint32_t objects = 0;
  uint32_t dimensions = 0;
  uint32_t clusters = 0;
  std::vector<double> row;
  // The probability of the current object's samples per cluster, in the order the
  // clusters first appear.
  std::vector<std::pair<uint32_t, double>> objectMass;
};
