#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "UCluster.h"
#include "UData.h"

class OutputFile;

// The two tables a finished run can leave beside its result file, as CSV with a header
// row, numbers in their shortest form that reads back to the same value.

// "object_id,cluster", one row per object in file order; the object's id, or its name from
// `objectNames` (a table's object column) when given. An object goes to the cluster that
// holds the most probability mass of its samples (their probabilities summed in sample
// order), among the clusters holding at least one of them; equal masses go to the lower
// cluster. An object none of whose samples is in a cluster (one without samples) gets -1.
void writeLabels(OutputFile& out, const std::vector<UCluster>& clusters, UData& reader,
                 const std::vector<std::string>& objectNames = {});
// The same table's rows alone, for the objects the reader hands out: one process's part of
// the table of a dataset that several share. Out is OutputFile or TextPiece.
template <class Out>
void writeLabelRows(Out& out, const std::vector<UCluster>& clusters, UData& reader,
                    const std::vector<std::string>& objectNames = {});

// "cluster,cost,x1,...,xD", one row per cluster: its number, its cost and its centroid; the
// coordinates named by `columnNames` (a table's header) instead of x1... when given.
void writeCentroids(OutputFile& out, const std::vector<UCluster>& clusters, uint32_t dimension,
                    const std::vector<std::string>& columnNames = {});

// A field of a CSV table: as it is, or quoted when it holds a comma, a quote, a line end or
// blanks at its ends.
std::string csvField(const std::string& text);

// The label writer's choice for one object, given the cluster of each of its samples
// (clusters.size() for none) and the samples' probabilities; -1 for no cluster.
class ObjectLabel {
 public:
  explicit ObjectLabel(uint32_t clusterCount)
      : mass(clusterCount, 0.0), given(clusterCount, false) {}

  void add(uint32_t cluster, double probability);
  // The label of the samples added since the last call, which starts the next object.
  int64_t take();

 private:
  std::vector<double> mass;
  std::vector<bool> given;
  std::vector<uint32_t> touched;  // the clusters given a sample, in the order first given
};
