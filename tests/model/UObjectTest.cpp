/*
 * Checks an object that owns a set of samples: reading it from text and writing it back, reuse of
 * its samples, deep copies, and the spread of its dimension to the samples. It also pins down the
 * difference between a holder that has never had samples and one that has, as assignment of an
 * empty object depends on it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ExpectFailure.h"
#include "UObject.h"

namespace {

TEST(UObject, HolderReadsObjectText) {
  UObject holder(0, 0, 0, 1.0);
  EXPECT_FALSE(holder.hasStorage());
  // The object's text does not carry a dimension, so it must be set first; otherwise extraction
  // could not know that two coordinates follow each sample id.
  holder.setDimension(2);
  std::istringstream in("3 3 0.5\n10 1 2 0.25\n11 3 4 0.25\n12 5 6 0.5\n");
  in >> holder;
  EXPECT_EQ(holder.getId(), 3u);
  EXPECT_EQ(holder.getSampleCount(), 3u);
  EXPECT_EQ(holder.getProbability(), 0.5);
  for (uint32_t s = 0; s < 3; ++s) {
    EXPECT_EQ(holder.sample(s).getDimension(), 2u);
    EXPECT_EQ(holder.sample(s).getId(), 10 + s);
    // The second coordinates are 2, 4 and 6, that is 2s + 2.
    EXPECT_EQ(holder.sample(s).coordinate(1), 2.0f * s + 2);
  }
  EXPECT_EQ(holder.sample(2).getProbability(), 0.5);
  expectFailure([&] { holder.sample(3); }, -1, "sample index out of range");
  expectFailure([&] { holder.getSample(3); }, -1, "index 3 of object id 3 with 3 samples");
}

TEST(UObject, SameSampleCountReusesTheSamples) {
  UObject holder;
  holder.setDimension(1);
  // Two objects with 2 samples and then one with 1: the second must overwrite the first in place,
  // the third must change the count.
  std::istringstream in("0 2 1  1 1 0.5 2 2 0.5   1 2 1  3 3 0.5 4 4 0.5   2 1 1  5 5 1");
  in >> holder;
  const UTuple* first = &holder.sample(0);
  in >> holder;
  EXPECT_EQ(&holder.sample(0), first);
  EXPECT_EQ(holder.sample(1).getId(), 4u);
  in >> holder;
  EXPECT_EQ(holder.getSampleCount(), 1u);
  EXPECT_EQ(holder.sample(0).coordinate(0), 5.0f);
}

TEST(UObject, AssignmentCopiesDeeplyAndChecksStorage) {
  UObject source(2, 2, 5, 0.5);
  source.sample(1).setCoordinate(0, 3.0f);
  source.sample(1).setId(8);
  UObject target;
  target = source;
  EXPECT_EQ(target.getSampleCount(), 2u);
  EXPECT_EQ(target.getDimension(), 2u);
  EXPECT_EQ(target.getId(), 5u);
  EXPECT_TRUE(target.sample(1).isIdentical(source.sample(1)));
  // Changing the source after the assignment shows that the target has coordinates of its own.
  source.sample(1).setCoordinate(0, 4.0f);
  EXPECT_EQ(target.sample(1).coordinate(0), 3.0f);

  UObject copy(source);
  EXPECT_TRUE(copy.sample(1).isIdentical(source.sample(1)));

  // A holder that never held samples cannot receive an object without samples.
  UObject empty;
  expectFailure([&] { empty = UObject(); }, 1, "assignment into absent sample storage");
  const UObject& emptyItself = empty;  // self-assignment the compiler does not flag
  expectFailure([&] { empty = emptyItself; }, 1, "assignment into absent sample storage");
  UObject cleared(source);
  cleared.clear();
  EXPECT_EQ(cleared.getSampleCount(), 0u);
  // Clearing drops the samples but keeps the dimension for the next ones.
  EXPECT_EQ(cleared.getDimension(), 2u);
  expectFailure([&] { cleared.sample(0); }, -1, "sample index out of range");
}

TEST(UObject, SetDimensionReachesEverySample) {
  UObject object(2, 3);
  object.setDimension(4);
  for (uint32_t s = 0; s < 3; ++s) EXPECT_EQ(object.sample(s).getDimension(), 4u);
  object.setSampleCount(2);
  // Samples made by a later change of count take the dimension now in force, 4, not the 2 given at
  // construction.
  EXPECT_EQ(object.sample(1).getDimension(), 4u);
  // Samples claimed without a dimension still exist.
  UObject flat(0, 2);
  EXPECT_EQ(flat.sample(1).getDimension(), 0u);
}

TEST(UObject, TextOutput) {
  UObject object(1, 2, 7, 0.5);
  object.sample(0).setId(1);
  object.sample(0).setCoordinate(0, 2.5f);
  object.sample(0).setProbability(0.25);
  object.sample(1).setId(2);
  object.sample(1).setCoordinate(0, 1e7f);
  std::ostringstream out;
  out << object;
  // Six significant digits turn 1e7 into 1e+07; the final 1 is the probability a sample has until
  // one is set.
  EXPECT_EQ(out.str(), "7 2 0.5\n1\t2.5 0.25\n2\t1e+07 1\n");
}

}  // namespace
