#pragma once

#include <cstdint>

#include "UncertainObjects.h"

// How far apart two uncertain objects are.
enum class ObjectDistanceKind {
  // The expected Euclidean distance over all pairs of their samples, each pair weighted by
  // the product of the samples' weights: on objects of one sample each, the distance of
  // the two points.
  expected,
  // The expected squared distance over the same pairs, which comes down to the squared
  // distance of the expected points plus both spreads: computed in the time of one
  // distance, whatever the sample counts.
  expectedSquared,
};

// The distance of two objects of one set, computed anew on every call: in double, samples
// in file order, the same value for (a, b) and (b, a) and 0 for an object with itself.
class ObjectDistance {
 public:
  ObjectDistance(const UncertainObjects& objects, ObjectDistanceKind kind)
      : objects(objects), kind(kind) {}

  double operator()(uint32_t a, uint32_t b) const;

 private:
  double expectedDistance(uint32_t a, uint32_t b) const;
  double expectedSquaredDistance(uint32_t a, uint32_t b) const;

  const UncertainObjects& objects;
  ObjectDistanceKind kind;
};
