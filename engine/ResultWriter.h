#pragma once

#include <cstdint>
#include <iosfwd>

#include "ResultLine.h"
#include "UData.h"
#include "UKMeans.h"

class ThreadTeam;

// The result file of a finished run: a header (objects, dimension, K, total cost), one line
// per cluster (its cost and centroid), then every object and sample of the dataset in file
// order with each sample's cluster, tab-separated, numbers as the stream's default format
// writes them. The dataset is read once more; the run is not changed.
//
// With the records in memory, or the spill file seen in place (UData::viewSpill), the object
// lines are formatted by several threads in chunks of objects and written in file order.
//
// A sample that no cluster holds (its id repeats or breaks the ascending order of the
// member lists) is written with the cluster number K.
class ResultWriter {
 public:
  // `threads` format the objects when the reader holds every record in memory or sees the
  // spill file in place; 0 means
  // every core (ThreadBudget.h). They are of `team`, the run's; for nullptr, of a team made
  // for the writing.
  ResultWriter(const UKMeans& run, UData& reader, uint32_t threads = 0, ThreadTeam* team = nullptr)
      : run(run), reader(reader), threads(threads), team(team) {}

  // Leaves the stream's state to the caller; lines end in a bare newline, so the caller
  // flushes once, when it closes the stream.
  void write(std::ostream& out);
  // The two parts of the file, for a writer that puts together the object lines of several
  // readers, each holding one share of the dataset: the header (with the dataset's object
  // count) and the cluster lines, and the lines of the reader's objects.
  void writeHead(std::ostream& out);
  void writeObjects(std::ostream& out);

 private:
  void writeHeader(std::ostream& out);
  void writeClusterLine(std::ostream& out, uint32_t index);
  template <class FormatChunk>
  void writeChunks(std::ostream& out, uint32_t chunks, FormatChunk formatChunk);
  void writeRecords(std::ostream& out, const RecordStore& records);
  void writeViewedRecords(std::ostream& out, const SpillView& view);

  const UKMeans& run;
  UData& reader;
  uint32_t threads;
  ThreadTeam* team;
  ResultLine line;
};
