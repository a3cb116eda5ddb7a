#include "RealAssignment.h"

#include <utility>

RealAssignment::RealAssignment(LabelMap labels, std::string fileName)
    : labels(std::move(labels)), name(std::move(fileName)) {}

RealAssignment::~RealAssignment() = default;

// The label is looked up once here rather than for every compared sample: the compared
// files only ever ask for it.
void RealAssignment::addObject(uint32_t cluster, double probability) {
  objectLabels.push_back(labels.labelOf(cluster));
  total += probability;
}
