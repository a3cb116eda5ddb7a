#include "UncertaintyModel.h"

UncertaintyModel::UncertaintyModel(Shape shape, std::vector<double> columnRadii)
    : form(shape), radii(std::move(columnRadii)) {}

double UncertaintyModel::offset(uint32_t column, RandomSource& random) const {
  const double r = radii[column];
  // 2u - 1 is exact for u on the 2^-53 grid, so |offset| never exceeds r.
  if (form == Shape::uniform) return r * (2 * random.unit() - 1);
  return r * random.gaussian();
}
