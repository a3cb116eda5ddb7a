#include "ResultWriter.h"

#include <algorithm>
#include <string>

#include "Failure.h"
#include "MemberCursor.h"

void ResultWriter::write(std::ostream& out) {
  writeHeader(out);
  for (uint32_t i = 0; i < run.getK(); ++i) writeClusterLine(out, i);
  writeObjects(out);
}

void ResultWriter::writeHeader(std::ostream& out) {
  line.number(uint64_t{reader.getObjectCount()}).text('\t').number(uint64_t{reader.getDimension()});
  line.text('\t').number(uint64_t{run.getK()}).text('\t').number(run.getTotalCost()).writeTo(out);
}

void ResultWriter::writeClusterLine(std::ostream& out, uint32_t index) {
  const std::vector<UCluster>& clusters = run.getClusters();
  if (index >= clusters.size()) {
    throw Failure(Failure::indexOutOfRange, "cluster without a centroid: the run has not seeded it",
                  "cluster " + std::to_string(index));
  }
  const UCluster& cluster = clusters[index];
  line.text('C').number(uint64_t{index}).text('\t').number(cluster.getCost()).text('\t');
  for (uint32_t l = 0; l < reader.getDimension(); ++l) {
    line.number(static_cast<double>(cluster.getCentroid().coordinate(l))).text('\t');
  }
  line.writeTo(out);
}

void ResultWriter::writeObjects(std::ostream& out) {
  const uint32_t k = run.getK();
  MemberCursor members(run.getClusters());
  UObject object(0, 0, 0, 1.0);
  reader.rewind();
  while (reader.hasNext()) {
    object = reader.readNext(object);
    line.number(uint64_t{object.getId()}).text('\t').number(uint64_t{object.getSampleCount()});
    line.text('\t').number(object.getProbability()).writeTo(out);
    for (uint32_t s = 0; s < object.getSampleCount(); ++s) {
      const UTuple& sample = object.sample(s);
      const uint32_t cluster = std::min(members.clusterOf(sample.getId()), k);
      line.text('\t').number(uint64_t{cluster}).text('\t').number(uint64_t{sample.getId()});
      line.text('\t');
      for (uint32_t l = 0; l < sample.getDimension(); ++l) {
        line.number(static_cast<double>(sample.coordinate(l))).text('\t');
      }
      line.number(sample.getProbability()).writeTo(out);
    }
  }
}
