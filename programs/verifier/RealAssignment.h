#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LabelMap.h"

// The reference clustering: the real file's label map, the label of every real object in
// file order, and the sum of the real objects' probabilities, which both ratios divide by.
class RealAssignment {
 public:
  RealAssignment(LabelMap labels, std::string fileName);
  ~RealAssignment();

  // `cluster` is the real file's cluster number of the next object; it must lie in the
  // label map (checked by the reader, which knows where it read it).
  void addObject(uint32_t cluster, double probability);
  void reserve(uint32_t objects) { objectLabels.reserve(objects); }

  const LabelMap& getLabelMap() const { return labels; }
  uint32_t getObjectCount() const { return static_cast<uint32_t>(objectLabels.size()); }
  // `position` below getObjectCount().
  uint32_t labelOfObject(uint32_t position) const { return objectLabels[position]; }
  double getWeightTotal() const { return total; }
  const std::string& getFileName() const { return name; }

 private:
  LabelMap labels;
  std::string name;
  std::vector<uint32_t> objectLabels;
  double total = 0;
};
