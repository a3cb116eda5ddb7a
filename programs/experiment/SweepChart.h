#pragma once

#include <string>
#include <vector>

#include "Sweep.h"

// The sweep as an SVG line chart a browser opens: the mean best-matching share against the
// radius, one line with markers per variant and one for rand, axes with ticks, labels and
// grid lines, a legend and a title. The share axis spans the shares shown, rounded out to
// its ticks; the radius axis starts at 0.
class SweepChart {
 public:
  SweepChart(std::string title, std::string subtitle)
      : title(std::move(title)), subtitle(std::move(subtitle)) {}

  // At least one point.
  std::string svg(const std::vector<SweepPoint>& points) const;

 private:
  std::string title;
  std::string subtitle;
};

// Text with &, <, > and quotes as XML entities.
std::string xmlEscaped(const std::string& text);
