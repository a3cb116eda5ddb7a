/*
 * Checks a single sample: an id, a probability and a block of coordinates. The tests cover checked
 * access, the two kinds of comparison, assignment, changes of dimension and the text form. Much
 * rests on whether a coordinate block exists at all, which is a separate matter from the
 * dimension: a tuple of dimension 0 may have an empty block or none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "ExpectFailure.h"
#include "UTuple.h"

namespace {

// The dimension is the number of coordinates listed, so an empty list would give dimension 0.
UTuple point(std::initializer_list<float> coordinates, uint32_t id = 0, double probability = 1.0) {
  UTuple tuple(static_cast<uint32_t>(coordinates.size()), id);
  uint32_t i = 0;
  for (float c : coordinates) tuple.setCoordinate(i++, c);
  tuple.setProbability(probability);
  return tuple;
}

TEST(UTuple, ConstructionAndCheckedAccess) {
  UTuple tuple(3, 9);
  EXPECT_EQ(tuple.getDimension(), 3u);
  EXPECT_EQ(tuple.getId(), 9u);
  EXPECT_EQ(tuple.getProbability(), 1.0);
  tuple.coordinate(2) = 4.5f;
  EXPECT_EQ(tuple.coordinate(2), 4.5f);
  expectFailure([&] { tuple.coordinate(3); }, -1, "coordinate index out of range");
  expectFailure([&] { tuple.setCoordinate(7, 1.0f); }, -1, "index 7 of sample id 9");
  // Without storage even index 0 is out of range.
  const UTuple empty;
  EXPECT_FALSE(empty.hasStorage());
  expectFailure([&] { empty.coordinate(0); }, -1, "coordinate index out of range");
}

TEST(UTuple, EqualityIgnoresIdAndProbability) {
  const float nan = std::nanf("");
  struct Case {
    UTuple a, b;
    bool equal, identical;
  };
  // Equality looks at dimension and coordinates; isIdentical also wants the same id and
  // probability. Both compare by value, not by bits: 0 and -0 match, while a NaN differs from
  // itself, so a NaN probability leaves two tuples equal but not identical. 2.0000002f is a
  // different float from 2, so no tolerance applies.
  const Case cases[] = {
      {point({1, 2}, 1, 0.5), point({1, 2}, 2, 0.25), true, false},
      {point({1, 2}, 1, 0.5), point({1, 2}, 1, 0.5), true, true},
      {point({1, 2}, 1, 0.5), point({1, 2}, 1, 0.75), true, false},
      {point({1, 2}), point({1, 2.0000002f}), false, false},
      {point({1, 2}), point({1, 2, 0}), false, false},
      {UTuple(0, 4), UTuple(0, 5), true, false},
      {UTuple(0, 4), UTuple(0, 4), true, true},
      {point({nan}), point({nan}), false, false},
      {point({0.0f}), point({-0.0f}), true, true},
      {point({1}, 3, nan), point({1}, 3, nan), true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a << c.b;
    EXPECT_EQ(c.a != c.b, !c.equal) << c.a << c.b;
    EXPECT_EQ(c.a.isIdentical(c.b), c.identical) << c.a << c.b;
  }
}

TEST(UTuple, AssignmentAndStoragePresence) {
  UTuple target;
  target = point({1, 2}, 7, 0.5);
  EXPECT_TRUE(target.isIdentical(point({1, 2}, 7, 0.5)));

  // Same dimension: the block stays in place and is overwritten.
  const float* block = target.coordinateData();
  target = point({3, 4}, 8, 0.25);
  EXPECT_EQ(target.coordinateData(), block);
  EXPECT_TRUE(target.isIdentical(point({3, 4}, 8, 0.25)));

  // Dimension 0 into a tuple without storage is the absent-storage fault; a copied
  // tuple of dimension 0 has an (empty) block and accepts it.
  UTuple fresh;
  expectFailure([&] { fresh = UTuple(); }, 1, "assignment into absent coordinate storage");
  UTuple copied(fresh);
  EXPECT_TRUE(copied.hasStorage());
  // The check is that this does not fail, unlike the same assignment into fresh above.
  copied = UTuple();
  UTuple cleared = point({1});
  cleared.clear();
  EXPECT_FALSE(cleared.hasStorage());
  // Self-assignment through a reference, which the compiler cannot flag as a mistake.
  const UTuple& clearedItself = cleared;
  expectFailure([&] { cleared = clearedItself; }, 1, "absent coordinate storage");

  UTuple self = point({5, 6}, 1, 0.5);
  const UTuple& itself = self;
  // Copying onto itself must not release or alter the block it is reading from.
  self = itself;
  EXPECT_TRUE(self.isIdentical(point({5, 6}, 1, 0.5)));
}

TEST(UTuple, SetDimensionKeepsValuesOnlyWhenUnchanged) {
  UTuple tuple = point({1, 2});
  const float* block = tuple.coordinateData();
  tuple.setDimension(2);
  EXPECT_EQ(tuple.coordinateData(), block);
  EXPECT_EQ(tuple.coordinate(1), 2.0f);
  tuple.setDimension(0);
  // Dimension 0 set this way leaves an empty block, whereas clear() leaves none.
  EXPECT_TRUE(tuple.hasStorage());
  EXPECT_EQ(tuple.getDimension(), 0u);
}

TEST(UTuple, TextFormsUseSixSignificantDigits) {
  std::ostringstream out;
  out << point({1.0f / 3.0f, 2.5f}, 12, 0.125);
  EXPECT_EQ(out.str(), "12\t0.333333 2.5 0.125\n");

  UTuple tuple(2);
  std::istringstream in("4  1.5\n-2e3 0.25");
  in >> tuple;
  EXPECT_TRUE(tuple.isIdentical(point({1.5f, -2000.0f}, 4, 0.25)));

  // Items whose extraction fails keep their previous values.
  std::istringstream bad("5 x");
  bad >> tuple;
  // The id 5 is taken, then x fails, so the coordinates and probability stay. Since C++11 a failed
  // numeric extraction stores 0 in its target, so reading straight into a coordinate would wipe
  // out the 1.5.
  EXPECT_TRUE(tuple.isIdentical(point({1.5f, -2000.0f}, 5, 0.25)));
}

}  // namespace
