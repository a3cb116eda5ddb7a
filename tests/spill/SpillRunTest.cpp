/*
 * Clusters the same generated dataset twice with each variant, once with the spill file off and
 * once with it on, and requires identical outcomes. One helper does a whole run, from opening the
 * reader to writing the result into a string, and returns what the test compares. The comparison
 * repeats over three dataset shapes and three values of k.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "DatasetLoad.h"
#include "GeneratedDataset.h"
#include "ResultWriter.h"
#include "RunVariant.h"
#include "ScratchDir.h"
#include "UData.h"
#include "UKMeans.h"

namespace {

struct RunOutput {
  std::string console;
  std::string resultFile;
  uint32_t passes = 0;
  uint32_t spilled = 0;
};

RunOutput runVariant(const RunVariant& variant, const std::string& file, uint32_t k,
                     const UData::Settings& spill) {
  // Reader and clusterer are new for each run, so neither the spilled count nor clustering state
  // carries over from the run before.
  UData reader(file, spill);
  UKMeans ukmeans(k);
  RunOutput output;
  loadDataset(reader, 0);
  const RunReport report = variant.cluster(ukmeans, reader, RunSettings());
  // A variant that reports no count leaves console empty, so comparing console also checks that
  // both runs agree on having one.
  if (report.pruneCount) output.console = "prun:" + std::to_string(*report.pruneCount) + "\n";
  std::ostringstream result;
  ResultWriter(ukmeans, reader).write(result);
  output.resultFile = result.str();
  output.passes = report.passes;
  output.spilled = reader.getSpilledCount();
  return output;
}

TEST(SpillRun, EveryVariantWritesTheSameResultFileWithAndWithoutTheSpillFile) {
  DatasetShape small;
  small.objects = 400;
  small.dimension = 2;
  small.maxSamples = 5;
  DatasetShape wide;
  wide.objects = 1000;
  wide.dimension = 5;
  wide.maxSamples = 8;
  wide.clusters = 6;
  wide.seed = 7;
  DatasetShape exact;  // one sample per object, as the reference datasets have
  exact.objects = 300;
  exact.dimension = 1;
  exact.maxSamples = 1;
  exact.seed = 11;
  UData::Settings off;
  off.recordMemory = 0;  // the spill file alone
  off.spill.enabled = false;
  UData::Settings on;
  on.recordMemory = 0;        // the spill file alone
  on.spill.bufferSize = 256;  // records straddle the buffer's end all the time
  ScratchDir dir;
  for (const DatasetShape& shape : {small, wide, exact}) {
    const std::string file = dir.write("set", generatedDataset(shape));
    for (uint32_t k : {1u, 3u, 8u}) {
      for (const RunVariant& variant : runVariants) {
        const RunOutput text = runVariant(variant, file, k, off);
        const RunOutput spilled = runVariant(variant, file, k, on);
        const std::string where = std::string("variant ") + variant.label + ", k " +
                                  std::to_string(k) + ", dimension " +
                                  std::to_string(shape.dimension);
        EXPECT_EQ(spilled.resultFile, text.resultFile) << where;
        EXPECT_EQ(spilled.console, text.console) << where;
        EXPECT_EQ(spilled.passes, text.passes) << where;
        // Counts objects, not reads: 400 for small, however many passes ran. A spill file dropped
        // midway would give 0, and the comparisons above would then only set text against text.
        EXPECT_EQ(spilled.spilled, shape.objects) << where;
        EXPECT_EQ(text.spilled, 0u) << where;
      }
    }
  }
}

}  // namespace
