#pragma once

#include <cstdint>
#include <vector>

#include "RandomSource.h"

// How far a point's reported position and its samples stray from where they are centred:
// per coordinate, uniform in [-r, r] (an axis-aligned box of half-width r) or Gaussian
// with standard deviation r, with one r per column.
class UncertaintyModel {
 public:
  enum class Shape { uniform, gaussian };

  UncertaintyModel(Shape shape, std::vector<double> radii);

  // The model's offset for one coordinate of `column`, in double.
  double offset(uint32_t column, RandomSource& random) const;

  Shape getShape() const { return form; }
  double radius(uint32_t column) const { return radii[column]; }

 private:
  Shape form;
  std::vector<double> radii;
};
