#pragma once

#include <string>
#include <vector>

#include "Sweep.h"

// The sweep as an SVG line chart a browser opens: one measure's mean over the seeds against
// the radius, with the 95 % interval of the mean as a band, one line per variant and one for
// rand (under each model of the sweep), each with a dash pattern and a marker of its own; axes with
// ticks, labels and grid lines, a legend that names the lines that coincide, a title and a
// subtitle. The measure axis spans [yLow, yHigh] rounded out to its ticks (points beyond are cut
// off); the radius axis starts at 0.
class SweepChart {
 public:
  SweepChart(std::string title, std::string subtitle, std::string xLabel,
             ExperimentOptions::Measure measure, double yLow, double yHigh)
      : title(std::move(title)),
        subtitle(std::move(subtitle)),
        xLabel(std::move(xLabel)),
        measure(measure),
        yLow(yLow),
        yHigh(yHigh) {}

  // At least one point.
  std::string svg(const std::vector<SweepPoint>& points) const;

 private:
  std::string title;
  std::string subtitle;
  std::string xLabel;
  ExperimentOptions::Measure measure;
  double yLow, yHigh;
};

// Text with &, <, > and quotes as XML entities.
std::string xmlEscaped(const std::string& text);
