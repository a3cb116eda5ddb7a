#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

// One sample point: an id, a probability and `dimension` single-precision coordinates.
// The coordinate block may be absent (after construction with dimension 0 or after
// clear()); a block of zero floats counts as present. Assignment into an absent block
// of the same dimension is a fault of the caller and ends with status 1.
class UTuple {
 public:
  explicit UTuple(uint32_t dimension = 0, uint32_t id = 0);
  UTuple(const UTuple& other);
  UTuple& operator=(const UTuple& other);
  ~UTuple();

  void setDimension(uint32_t dimension);
  void clear();

  // Checked access: an index at or past the dimension ends with status -1.
  float& coordinate(uint32_t index);
  const float& coordinate(uint32_t index) const;
  void setCoordinate(uint32_t index, float value) { coordinate(index) = value; }

  // Unchecked view of the block for loops already bounded by the dimension.
  float* coordinateData() { return coordinates.get(); }
  const float* coordinateData() const { return coordinates.get(); }
  bool hasStorage() const { return coordinates != nullptr; }

  uint32_t getId() const { return id; }
  void setId(uint32_t value) { id = value; }
  double getProbability() const { return probability; }
  void setProbability(double value) { probability = value; }
  uint32_t getDimension() const { return dimension; }

  // Equal coordinates, equal probability and equal id.
  bool isIdentical(const UTuple& other) const;

 private:
  [[noreturn]] void failIndex(uint32_t index) const;

  uint32_t id;
  double probability;
  uint32_t dimension;
  std::unique_ptr<float[]> coordinates;
};

// Coordinates only: same dimension and every coordinate exactly equal (NaN never is).
bool operator==(const UTuple& a, const UTuple& b);
inline bool operator!=(const UTuple& a, const UTuple& b) {
  return !(a == b);
}

// "id<TAB>c0 c1 ... probability" and a flushed line end.
std::ostream& operator<<(std::ostream& out, const UTuple& tuple);
// id, then exactly getDimension() coordinates, then the probability; an item whose
// extraction fails keeps its previous value.
std::istream& operator>>(std::istream& in, UTuple& tuple);
