#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "UData.h"
#include "UncertainObjects.h"

// The objects of a dataset text, read as the programs read them.
inline UncertainObjects objectsOf(const std::string& text) {
  ScratchDir dir;
  UData reader(dir.write("set.txt", text));
  return UncertainObjects::readFrom(reader);
}

// A dataset of objects of one sample each at the given points, in dimension 1.
inline std::string pointsOnALine(const std::vector<double>& points) {
  std::string text = std::to_string(points.size()) + " 1\n";
  for (size_t i = 0; i < points.size(); ++i) {
    text +=
        std::to_string(i) + " 1 1\n" + std::to_string(i) + " " + std::to_string(points[i]) + " 1\n";
  }
  return text;
}
