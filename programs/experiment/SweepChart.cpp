#include "SweepChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "ScoreTables.h"

namespace {

constexpr double width = 780, height = 480;
constexpr double plotLeft = 80, plotRight = 580, plotTop = 80, plotBottom = 400;
constexpr double legendLeft = 600;

// The variants are drawn from D to A, widest first, so that lines lying on each other all
// stay visible as nested stripes (the object-level variants often agree); rand, dashed,
// comes last.
struct SeriesStyle {
  const char* colour;
  double strokeWidth;
  const char* dashes;  // empty: solid
};
const SeriesStyle styles[seriesCount] = {{"#1f77b4", 2.5, ""},  {"#ff7f0e", 4.5, ""},
                                         {"#2ca02c", 6.5, ""},  {"#d62728", 8.5, ""},
                                         {"#9467bd", 10.5, ""}, {"#444444", 2, "7 5"}};

// A step of 1, 2 or 5 times a power of ten near `span` / 5.
double tickStep(double span) {
  const double rough = span / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double multiple : {1.0, 2.0, 5.0}) {
    if (rough <= multiple * power * 1.0000001) return multiple * power;
  }
  return 10 * power;
}

// The range of an axis, whole steps from `first` * step to `last` * step.
struct Axis {
  double step;
  long first, last;

  // From `low` to `high`, or down from `high` over at least `leastSpan`; a span above 0.
  static Axis around(double low, double high, double leastSpan) {
    low = std::min(low, high - leastSpan);
    const double step = tickStep(high - low);
    return {step, static_cast<long>(std::floor(low / step + 1e-9)),
            static_cast<long>(std::ceil(high / step - 1e-9))};
  }
  double low() const { return first * step; }
  double high() const { return last * step; }
  double tick(long i) const { return i * step; }
};

std::string coordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string tickLabel(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

class Canvas {
 public:
  Canvas(Axis x, Axis y) : x(x), y(y) {}

  double toX(double radius) const {
    return plotLeft + (radius - x.low()) / (x.high() - x.low()) * (plotRight - plotLeft);
  }
  double toY(double share) const {
    return plotBottom - (share - y.low()) / (y.high() - y.low()) * (plotBottom - plotTop);
  }

  Axis x, y;
};

void text(std::ostream& out, double x, double y, const char* anchor, double size,
          const std::string& content, const std::string& extra = "") {
  out << "<text x=\"" << coordinate(x) << "\" y=\"" << coordinate(y) << "\" text-anchor=\""
      << anchor << "\" font-size=\"" << size << "\"" << extra << ">" << xmlEscaped(content)
      << "</text>\n";
}

void line(std::ostream& out, double x1, double y1, double x2, double y2, const char* style) {
  out << "<line x1=\"" << coordinate(x1) << "\" y1=\"" << coordinate(y1) << "\" x2=\""
      << coordinate(x2) << "\" y2=\"" << coordinate(y2) << "\" " << style << "/>\n";
}

void drawAxes(std::ostream& out, const Canvas& canvas) {
  for (long i = canvas.y.first; i <= canvas.y.last; ++i) {
    const double y = canvas.toY(canvas.y.tick(i));
    line(out, plotLeft, y, plotRight, y, "stroke=\"#dddddd\" stroke-width=\"1\"");
    line(out, plotLeft - 6, y, plotLeft, y, "stroke=\"#000000\" stroke-width=\"1\"");
    text(out, plotLeft - 10, y + 4, "end", 12, tickLabel(canvas.y.tick(i)));
  }
  for (long i = canvas.x.first; i <= canvas.x.last; ++i) {
    const double x = canvas.toX(canvas.x.tick(i));
    line(out, x, plotBottom, x, plotBottom + 6, "stroke=\"#000000\" stroke-width=\"1\"");
    text(out, x, plotBottom + 22, "middle", 12, tickLabel(canvas.x.tick(i)));
  }
  out << "<rect x=\"" << plotLeft << "\" y=\"" << plotTop << "\" width=\"" << plotRight - plotLeft
      << "\" height=\"" << plotBottom - plotTop
      << "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
  text(out, (plotLeft + plotRight) / 2, plotBottom + 50, "middle", 13,
       "uncertainty radius (fraction of each column's range)");
  const double middle = (plotTop + plotBottom) / 2;
  text(out, 26, middle, "middle", 13, "best-matching share",
       " transform=\"rotate(-90 26 " + coordinate(middle) + ")\"");
}

// The series' points in the order of their radii.
std::vector<std::pair<double, double>> seriesPoints(const std::vector<SweepPoint>& points,
                                                    size_t series) {
  std::vector<std::pair<double, double>> xy;
  for (const SweepPoint& point : points) {
    xy.emplace_back(point.radius, seriesScores(point.mean, series).bestMatch);
  }
  std::stable_sort(xy.begin(), xy.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return xy;
}

void drawSeries(std::ostream& out, const Canvas& canvas, const std::vector<SweepPoint>& points,
                size_t series) {
  const SeriesStyle& style = styles[series];
  out << "<polyline fill=\"none\" stroke=\"" << style.colour << "\" stroke-width=\""
      << style.strokeWidth << "\" stroke-linejoin=\"round\"";
  if (*style.dashes != '\0') out << " stroke-dasharray=\"" << style.dashes << "\"";
  out << " points=\"";
  const auto xy = seriesPoints(points, series);
  for (size_t i = 0; i < xy.size(); ++i) {
    out << (i == 0 ? "" : " ") << coordinate(canvas.toX(xy[i].first)) << ","
        << coordinate(canvas.toY(xy[i].second));
  }
  out << "\"/>\n";
  for (const auto& [radius, share] : xy) {
    out << "<circle cx=\"" << coordinate(canvas.toX(radius)) << "\" cy=\""
        << coordinate(canvas.toY(share)) << "\" r=\"3\" fill=\"" << style.colour << "\"/>\n";
  }
}

void drawLegend(std::ostream& out) {
  for (size_t s = 0; s < seriesCount; ++s) {
    const SeriesStyle& style = styles[s];
    const double y = plotTop + 16 + 24 * static_cast<double>(s);
    out << "<line x1=\"" << legendLeft << "\" y1=\"" << coordinate(y) << "\" x2=\""
        << legendLeft + 30 << "\" y2=\"" << coordinate(y) << "\" stroke=\"" << style.colour
        << "\" stroke-width=\"" << std::min(style.strokeWidth, 4.0) << "\"";
    if (*style.dashes != '\0') out << " stroke-dasharray=\"" << style.dashes << "\"";
    out << "/>\n";
    text(out, legendLeft + 38, y + 4, "start", 12, seriesLabel(s));
  }
}

}  // namespace

std::string xmlEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string SweepChart::svg(const std::vector<SweepPoint>& points) const {
  double lowRadius = 0, highRadius = 0;
  double lowShare = 1, highShare = 0;
  for (const SweepPoint& point : points) {
    highRadius = std::max(highRadius, point.radius);
    for (size_t s = 0; s < seriesCount; ++s) {
      const double share = seriesScores(point.mean, s).bestMatch;
      lowShare = std::min(lowShare, share);
      highShare = std::max(highShare, share);
    }
  }
  // Radii all 0: the axis still reaches to the right.
  const Canvas canvas(Axis::around(lowRadius, highRadius > 0 ? highRadius : 0.05, 0),
                      Axis::around(lowShare, highShare, 0.05));

  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << " " << height << "\" font-family=\"sans-serif\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  text(out, width / 2, 30, "middle", 17, title, " font-weight=\"bold\"");
  text(out, width / 2, 54, "middle", 12, subtitle);
  drawAxes(out, canvas);
  for (size_t s = variantCount; s-- > 0;) drawSeries(out, canvas, points, s);
  drawSeries(out, canvas, points, variantCount);
  drawLegend(out);
  out << "</svg>\n";
  return out.str();
}
