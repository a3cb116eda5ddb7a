#include <gtest/gtest.h>

#include <algorithm>

#include "MethodsTestSupport.h"
#include "PossibleWorlds.h"
#include "RandomEngine.h"
#include "ThreadTeam.h"

namespace {

// On a line: three objects at 0, 0.2 and 0.4, three at 10, 10.2 and 10.4, and one that
// lies at 1 with probability 0.7 or at 9 with 0.3. A world's 2-means puts that object with
// the group it lies by, so the worlds fall into two clusterings.
const char* const swingingObject =
    "7 1\n"
    "0 1 1\n0 0 1\n1 1 1\n1 0.2 1\n2 1 1\n2 0.4 1\n"
    "3 1 1\n3 10 1\n4 1 1\n4 10.2 1\n5 1 1\n5 10.4 1\n"
    "6 2 1\n6 1 0.7\n7 9 0.3\n";

RepresentativeClusterings worldsOf(const UncertainObjects& objects, const WorldsSettings& settings,
                                   uint32_t threads) {
  ThreadTeam team(threads);
  return clusterPossibleWorlds(objects, settings, team, threads);
}

TEST(PossibleWorlds, RepresentativesStandForTheWorldsOfTheirClustering) {
  const UncertainObjects objects = objectsOf(swingingObject);
  WorldsSettings settings;
  settings.worlds = 40;
  settings.seed = 7;
  settings.k = 2;
  settings.representatives = 2;
  settings.tableBytes = 1 << 20;
  const RepresentativeClusterings found = worldsOf(objects, settings, 3);
  // Which worlds put the swinging object near the first group, from the draws themselves.
  RandomEngine seeds(settings.seed);
  uint32_t nearFirst = 0;
  for (uint32_t w = 0; w < settings.worlds; ++w) {
    nearFirst += drawWorld(objects, seeds.next())[6] == 0;
  }
  ASSERT_GT(nearFirst, 0u);
  ASSERT_LT(nearFirst, settings.worlds);
  ASSERT_EQ(found.representatives.size(), 2u);
  const double share = static_cast<double>(nearFirst) / settings.worlds;
  const double larger = std::max(share, 1 - share);
  EXPECT_DOUBLE_EQ(found.representatives[0].representativeness, larger);
  EXPECT_DOUBLE_EQ(found.representatives[1].representativeness, 1 - larger);
  // The most representative world is one of the commoner kind: the object with the group
  // it mostly lies by.
  const WorldClustering& best = found.worlds[found.representatives[0].world];
  const bool withFirstGroup = best.clusterOf[6] == best.clusterOf[0];
  EXPECT_EQ(withFirstGroup, share > 0.5);
  // The same worlds and representatives for every thread count.
  const RepresentativeClusterings again = worldsOf(objects, settings, 1);
  EXPECT_EQ(again.representatives[0].world, found.representatives[0].world);
  EXPECT_EQ(again.representatives[1].world, found.representatives[1].world);
}

TEST(PossibleWorlds, AdjustedRandIndexOfLabellings) {
  const WorldClustering a{{0, 0, 1, 1}, 2};
  const WorldClustering renamed{{1, 1, 0, 0}, 2};
  const WorldClustering split{{0, 1, 2, 3}, 4};
  EXPECT_DOUBLE_EQ(adjustedRandIndexOf(a, renamed), 1.0);
  // Every pair together in a is apart in split: agreement below chance.
  EXPECT_LT(adjustedRandIndexOf(a, split), 0.5);
  EXPECT_DOUBLE_EQ(adjustedRandIndexOf(a, split), adjustedRandIndexOf(split, a));
}

}  // namespace
