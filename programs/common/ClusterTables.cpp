/*
 * Writes a finished clustering as two CSV tables. The label writer reads the dataset again, one
 * object at a time, asks MemberCursor for each sample's cluster and lets ObjectLabel weigh them;
 * the add() calls for an object's samples must precede the take() that yields its label and resets
 * the sums.
 */
#include "ClusterTables.h"

#include <string>

#include "MemberCursor.h"
#include "OutputFile.h"
#include "TextPiece.h"
#include "UObject.h"

void ObjectLabel::add(uint32_t cluster, double probability) {
  // The cluster count itself stands for a sample in no cluster and adds nothing.
  if (cluster >= mass.size()) return;
  // A separate flag is needed because a sample of probability 0 also makes its cluster a
  // candidate, though the sum stays 0.
  if (!given[cluster]) {
    given[cluster] = true;
    touched.push_back(cluster);
  }
  mass[cluster] = mass[cluster] + probability;
}

int64_t ObjectLabel::take() {
  int64_t best = -1;
  for (const uint32_t cluster : touched) {
    // Masses of 0.5 in cluster 2 and then 0.5 in cluster 0 give 0 by the tie rule, whichever was
    // touched first.
    const bool better = best < 0 || mass[cluster] > mass[static_cast<size_t>(best)] ||
                        (mass[cluster] == mass[static_cast<size_t>(best)] && cluster < best);
    if (better) best = cluster;
  }
  // Resetting just the touched clusters keeps the cost per object independent of the cluster
  // count.
  for (const uint32_t cluster : touched) {
    mass[cluster] = 0.0;
    given[cluster] = false;
  }
  touched.clear();
  return best;
}

std::string csvField(const std::string& text) {
  const bool plain = text.find_first_of(",\"\r\n") == std::string::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    // A quote is doubled inside the quoted field: a"b becomes "a""b".
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

void writeLabels(OutputFile& out, const std::vector<UCluster>& clusters, UData& reader,
                 const std::vector<std::string>& objectNames) {
  out.put("object_id,cluster\n");
  writeLabelRows(out, clusters, reader, objectNames);
}

template <class Out>
void writeLabelRows(Out& out, const std::vector<UCluster>& clusters, UData& reader,
                    const std::vector<std::string>& objectNames) {
  MemberCursor members(clusters);
  ObjectLabel label(static_cast<uint32_t>(clusters.size()));
  UObject object(0, 0, 0, 1.0);
  reader.rewind();
  while (reader.hasNext()) {
    reader.readNext(object);
    for (uint32_t s = 0; s < object.getSampleCount(); ++s) {
      const UTuple& sample = object.sample(s);
      label.add(members.clusterOf(sample.getId()), sample.getProbability());
    }
    if (object.getId() < objectNames.size()) {
      out.put(csvField(objectNames[object.getId()]));
    } else {
      out.putNumber(object.getId());
    }
    out.put(',');
    out.putNumber(label.take());
    out.put('\n');
  }
}

// The template's body is in this file, so callers elsewhere can link only to these two
// instantiations.
template void writeLabelRows<OutputFile>(OutputFile&, const std::vector<UCluster>&, UData&,
                                         const std::vector<std::string>&);
template void writeLabelRows<TextPiece>(TextPiece&, const std::vector<UCluster>&, UData&,
                                        const std::vector<std::string>&);

void writeCentroids(OutputFile& out, const std::vector<UCluster>& clusters, uint32_t dimension,
                    const std::vector<std::string>& columnNames) {
  out.put("cluster,cost");
  for (uint32_t l = 1; l <= dimension; ++l) {
    // A name list whose length differs from the dimension is ignored in favour of x1, x2 and so
    // on.
    if (columnNames.size() == dimension) {
      out.put(',');
      out.put(csvField(columnNames[l - 1]));
      continue;
    }
    out.put(",x");
    out.putNumber(l);
  }
  out.put('\n');
  for (uint32_t i = 0; i < clusters.size(); ++i) {
    out.putNumber(i);
    out.put(',');
    out.putNumber(clusters[i].getCost());
    const UTuple& centroid = clusters[i].getCentroid();
    for (uint32_t l = 0; l < dimension; ++l) {
      out.put(',');
      out.putNumber(centroid.coordinate(l));
    }
    out.put('\n');
  }
}
