/*
 * Runs tiny datasets with hand-checkable results through one variant and compares the complete
 * result text, tabs included. The dataset passed to runVariant goes to resultText again, because
 * the text combines the run's clusters with the file's objects and samples.
 */
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "ScratchDir.h"
#include "UKMeans.h"

namespace {

using namespace engine_test;

TEST(ResultWriter, LayoutAndNumberFormats) {
  ScratchDir dir;
  // Cluster 0 takes (0,2) and (2000,3), both with probability 1.25: centroid (1000, 2.5)
  // and cost 2 x 1.25 x (1000000 + 0.25).
  UData data(dir.write("set",
                       "3 2\n"
                       "0 1 1\n0 0 2 1.25\n"
                       "1 1 1\n1 5000 0 0.3333333\n"
                       "2 1 0.5\n2 2000 3 1.25\n"));
  UKMeans run(2);
  runVariant(runVariantOf('A'), run, data);
  // The header holds object count, dimension, K and total cost. Six significant digits turn
  // 2500000.625 into 2.5e+06 and 0.3333333 into 0.333333.
  EXPECT_EQ(resultText(run, data),
            "3\t2\t2\t2.5e+06\n"
            "C0\t2.5e+06\t1000\t2.5\t\n"
            "C1\t0\t5000\t0\t\n"
            "0\t1\t1\n"
            "\t0\t0\t0\t2\t1.25\n"
            "1\t1\t1\n"
            "\t1\t1\t5000\t0\t0.333333\n"
            "2\t1\t0.5\n"
            "\t0\t2\t2000\t3\t1.25\n");
}

// A sample id that no member list holds (the ids of the first object repeat) is written
// with the cluster number K.
TEST(ResultWriter, ASampleInNoClusterGetsK) {
  ScratchDir dir;
  UData data(dir.write("set", "2 1\n0 1 1\n5 0 1\n1 1 1\n7 4 1\n"));
  UKMeans run(2);
  runVariant(runVariantOf('A'), run, data);
  // Only the member list goes: cost 0 and centroid 4 stay, while sample 7's tag becomes 2.
  run.getCluster(1).clearMembers();
  EXPECT_EQ(resultText(run, data),
            "2\t1\t2\t0\n"
            "C0\t0\t0\t\n"
            "C1\t0\t4\t\n"
            "0\t1\t1\n"
            "\t0\t5\t0\t1\n"
            "1\t1\t1\n"
            "\t2\t7\t4\t1\n");
}

TEST(ResultWriter, ObjectLevelRunsTagAllSamplesOfAnObjectAlike) {
  ScratchDir dir;
  // Seeds are 0 and 10. Object 0 costs 0.5 x 0 + 0.5 x 4 = 2 against 0.5 x 100 + 0.5 x 64 = 82, so
  // both samples join cluster 0.
  UData data(dir.write("set", "2 1\n0 2 1\n0 0 0.5\n1 2 0.5\n1 2 1\n2 10 0.5\n3 12 0.5\n"));
  UKMeans run(2);
  runVariant(runVariantOf('B'), run, data);
  EXPECT_EQ(resultText(run, data),
            "2\t1\t2\t2\n"
            "C0\t1\t1\t\n"
            "C1\t1\t11\t\n"
            "0\t2\t1\n"
            "\t0\t0\t0\t0.5\n"
            "\t0\t1\t2\t0.5\n"
            "1\t2\t1\n"
            "\t1\t2\t10\t0.5\n"
            "\t1\t3\t12\t0.5\n");
}

}  // namespace
