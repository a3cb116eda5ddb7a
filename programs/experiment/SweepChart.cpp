/*
 * Draws a sweep as one SVG line chart of a chosen measure against the swept value, with an
 * interval band around the lines and a legend beside the plot. SweepChart::svg first turns the
 * points into ChartLines, one per model and shown series, with their summaries, names and styles
 * settled. It then fixes the two axes in a Canvas, which maps values to drawing coordinates, and
 * the draw functions append elements to one stream. SVG paints in document order, so the order of
 * these calls decides what covers what.
 */
#include "SweepChart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "ScoreTables.h"
#include "Statistics.h"

namespace {

// Units of the viewBox, with y growing downwards. The plot is 500 wide and 320 high, and the
// legend takes the strip to its right.
constexpr double width = 920, height = 480;
constexpr double plotLeft = 80, plotRight = 580, plotTop = 80, plotBottom = 400;
constexpr double legendLeft = 590;

// Every series has a dash pattern and a marker of its own, so that lines lying on each
// other stay told apart where they part, and the legend says which coincide.
struct SeriesStyle {
  // Shared by the line, its markers, its band and its legend entry.
  const char* colour;
  const char* dashes;  // empty: solid
  const char* marker;  // circle, square, triangle, diamond, cross, ring
};
// The order counts, since styleOf picks entries by position: inserting one in the middle restyles
// the series behind it.
const SeriesStyle styles[] = {{"#1f77b4", "", "circle"},       {"#ff7f0e", "9 4", "square"},
                              {"#2ca02c", "3 3", "triangle"},  {"#d62728", "12 4 3 4", "diamond"},
                              {"#9467bd", "6 3 1 3", "cross"}, {"#444444", "14 6", "ring"},
                              {"#8c564b", "1 4", "circle"},    {"#e377c2", "5 5", "square"}};
constexpr size_t styleCount = std::size(styles);
// The chart draws the variants, the methods and rand; real is the reference and scores 1
// throughout. The methods take the styles after rand's.
constexpr size_t chartSeries = randSeries + 1;
// Variants and rand use the entry at their own series number, and the first method follows
// directly after rand. With five variants rand has entry 5 and the methods start at 6; the third
// method wraps round to entry 0 and shares the first variant's style.
const SeriesStyle& styleOf(size_t series) {
  if (series < seriesCount) return styles[series % styleCount];
  return styles[(chartSeries + series - seriesCount) % styleCount];
}

// A step of 1, 2 or 5 times a power of ten near `span` / 5.
double tickStep(double span) {
  // A span of 0.8 gives rough 0.16 and power 0.1, so the step is 0.2. The span must be above 0 for
  // the logarithm to be finite.
  const double rough = span / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double multiple : {1.0, 2.0, 5.0}) {
    // The small factor lets a rough step that rounding has pushed just above a multiple still take
    // that multiple.
    if (rough <= multiple * power * 1.0000001) return multiple * power;
  }
  // Reached when rough lies between 5 and 10 times the power: a span of 0.4 gives rough 0.08 and a
  // step of 0.1.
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
    // Rounds outwards to whole steps, so 0 to 0.23 with step 0.05 becomes 0 to 0.25. The 1e-9
    // keeps rounding errors from adding an empty step: 0.3 / 0.1 comes out just below 3, and a
    // bare floor would give 2.
    return {step, static_cast<long>(std::floor(low / step + 1e-9)),
            static_cast<long>(std::ceil(high / step - 1e-9))};
  }
  double low() const { return first * step; }
  double high() const { return last * step; }
  // Multiplied afresh for each tick rather than summed up, so that errors do not build up along
  // the axis.
  double tick(long i) const { return i * step; }
};

// One decimal is a tenth of a drawing unit, fine enough for the eye, and keeps the point lists
// short.
std::string coordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// The stream's six significant digits hide the noise of i * step: 3 * 0.1 is labelled 0.3.
std::string tickLabel(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

class Canvas {
 public:
  Canvas(Axis x, Axis y) : x(x), y(y) {}

  // On an axis from 0 to 0.25, a radius of 0.1 lies at 80 + 0.4 * 500 = 280. Values beyond the
  // axis are not clamped; the clip path in svg() cuts what leaves the plot.
  double toX(double radius) const {
    return plotLeft + (radius - x.low()) / (x.high() - x.low()) * (plotRight - plotLeft);
  }
  // Subtracted from the bottom because y grows downwards: on an axis from 0 to 1, 0.75 lies at 400
  // - 0.75 * 320 = 160.
  double toY(double share) const {
    return plotBottom - (share - y.low()) / (y.high() - y.low()) * (plotBottom - plotTop);
  }

  Axis x, y;
};

// The content is escaped here, so callers pass plain text; `extra` goes out as it is and must be
// well-formed attributes with a leading space.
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

void drawAxes(std::ostream& out, const Canvas& canvas, const std::string& measure,
              const std::string& xLabel) {
  // Counts in whole steps with both ends included, so the first and last grid lines fall on the
  // frame, which is drawn later and covers them.
  for (long i = canvas.y.first; i <= canvas.y.last; ++i) {
    const double y = canvas.toY(canvas.y.tick(i));
    line(out, plotLeft, y, plotRight, y, "stroke=\"#dddddd\" stroke-width=\"1\"");
    line(out, plotLeft - 6, y, plotLeft, y, "stroke=\"#000000\" stroke-width=\"1\"");
    // The y of a text is its baseline; 4 units down roughly centres 12-unit digits on the tick.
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
  text(out, (plotLeft + plotRight) / 2, plotBottom + 50, "middle", 13, xLabel);
  const double middle = (plotTop + plotBottom) / 2;
  // The rotation turns about the text's own anchor point, so both must name the same x and y, or
  // the title moves away from the axis.
  text(out, 26, middle, "middle", 13, measure + ", mean and 95% interval",
       " transform=\"rotate(-90 26 " + coordinate(middle) + ")\"");
}

// A series at one radius (or S): the mean and the interval of the mean over the seeds.
struct ChartPoint {
  double radius;
  Summary summary;
};

// The series' points in the order of their radii.
std::vector<ChartPoint> seriesPoints(const std::vector<SweepPoint>& points, size_t series,
                                     UncertainDatasetWriter::SampleCentre model,
                                     ExperimentOptions::Measure measure) {
  std::vector<ChartPoint> xy;
  for (const SweepPoint& point : points) {
    if (point.model != model) continue;
    xy.push_back({point.value, Summary::of(seriesValues(point, series, measure))});
  }
  // The radii may be given in any order, and an unsorted polyline would run back and forth. Equal
  // radii keep the order of the sweep.
  std::stable_sort(xy.begin(), xy.end(),
                   [](const auto& a, const auto& b) { return a.radius < b.radius; });
  return xy;
}

// Shapes are centred on x, y and span 7 to 9 units, so they look about equally heavy. The ring is
// filled white to hide the line beneath it.
void drawMarker(std::ostream& out, const char* marker, double x, double y, const char* colour) {
  const std::string cx = coordinate(x), cy = coordinate(y);
  const std::string fill = std::string(" fill=\"") + colour + "\"";
  const std::string marker_ = marker;
  if (marker_ == "circle" || marker_ == "ring") {
    out << "<circle cx=\"" << cx << "\" cy=\"" << cy << "\" r=\"3.5\""
        << (marker_ == "ring"
                ? std::string(" fill=\"#ffffff\" stroke=\"") + colour + "\" stroke-width=\"1.5\""
                : fill)
        << "/>\n";
  } else if (marker_ == "square") {
    out << "<rect x=\"" << coordinate(x - 3.5) << "\" y=\"" << coordinate(y - 3.5)
        << "\" width=\"7\" height=\"7\"" << fill << "/>\n";
  } else {
    // Offsets from the centre, negative y being up, listed around the outline. A name that matches
    // no shape leaves the list empty, and the polygon draws nothing.
    std::vector<std::pair<double, double>> corners;
    if (marker_ == "triangle") corners = {{0, -4.5}, {4, 3}, {-4, 3}};
    if (marker_ == "diamond") corners = {{0, -4.5}, {4.5, 0}, {0, 4.5}, {-4.5, 0}};
    if (marker_ == "cross") {
      corners = {{-1.5, -4.5}, {1.5, -4.5}, {1.5, -1.5}, {4.5, -1.5}, {4.5, 1.5},   {1.5, 1.5},
                 {1.5, 4.5},   {-1.5, 4.5}, {-1.5, 1.5}, {-4.5, 1.5}, {-4.5, -1.5}, {-1.5, -1.5}};
    }
    out << "<polygon points=\"";
    for (size_t i = 0; i < corners.size(); ++i) {
      out << (i == 0 ? "" : " ") << coordinate(x + corners[i].first) << ","
          << coordinate(y + corners[i].second);
    }
    out << "\"" << fill << "/>\n";
  }
}

void drawBand(std::ostream& out, const Canvas& canvas, const std::vector<ChartPoint>& xy,
              const SeriesStyle& style) {
  // The first point stands for the rest, as a sweep makes the same number of runs at each of its
  // points. With one seed there is no interval to shade.
  if (xy.empty() || !xy.front().summary.hasSpread) return;
  out << "<polygon class=\"band\" fill=\"" << style.colour << "\" fill-opacity=\"0.12\" points=\"";
  for (size_t i = 0; i < xy.size(); ++i) {
    out << (i == 0 ? "" : " ") << coordinate(canvas.toX(xy[i].radius)) << ","
        << coordinate(canvas.toY(xy[i].summary.high));
  }
  // Back from right to left along the lower bounds, which closes the outline without crossing
  // itself. The test comes before the decrement because an unsigned i cannot go below 0.
  for (size_t i = xy.size(); i-- > 0;) {
    out << " " << coordinate(canvas.toX(xy[i].radius)) << ","
        << coordinate(canvas.toY(xy[i].summary.low));
  }
  out << "\"/>\n";
}

void drawSeries(std::ostream& out, const Canvas& canvas, const std::vector<ChartPoint>& xy,
                const SeriesStyle& style) {
  out << "<polyline fill=\"none\" stroke=\"" << style.colour
      << "\" stroke-width=\"2\" stroke-linejoin=\"round\"";
  if (*style.dashes != '\0') out << " stroke-dasharray=\"" << style.dashes << "\"";
  out << " points=\"";
  for (size_t i = 0; i < xy.size(); ++i) {
    out << (i == 0 ? "" : " ") << coordinate(canvas.toX(xy[i].radius)) << ","
        << coordinate(canvas.toY(xy[i].summary.mean));
  }
  out << "\"/>\n";
  // After the polyline, so that the markers lie on top of it.
  for (const ChartPoint& point : xy) {
    drawMarker(out, style.marker, canvas.toX(point.radius), canvas.toY(point.summary.mean),
               style.colour);
  }
}

// One line of the chart: a series under one model.
struct ChartLine {
  std::string key;    // "D", or "D exact" when there are several models
  std::string label;  // "D expected points", or "D expected points, exact"
  SeriesStyle style;
  std::vector<ChartPoint> points;
};

// "B object level (same line as D)": the lines drawn at the same means everywhere.
std::string legendLabel(size_t line, const std::vector<ChartLine>& lines) {
  std::string same;
  for (size_t other = 0; other < lines.size(); ++other) {
    if (other == line) continue;
    bool equal = lines[other].points.size() == lines[line].points.size();
    for (size_t i = 0; equal && i < lines[line].points.size(); ++i) {
      // Compared exactly, not within a tolerance: only series with identical means at each
      // position are said to coincide, while lines that merely look alike are not.
      equal = lines[other].points[i].summary.mean == lines[line].points[i].summary.mean;
    }
    if (equal) same += (same.empty() ? "" : ", ") + lines[other].key;
  }
  return lines[line].label + (same.empty() ? "" : " (same line as " + same + ")");
}

void drawLegend(std::ostream& out, const std::vector<ChartLine>& lines) {
  for (size_t s = 0; s < lines.size(); ++s) {
    const SeriesStyle& style = lines[s].style;
    // Rows are 24 units apart for up to 13 lines. From 14 on they share the plot's height of 320,
    // so 16 lines are 20 apart and the last still starts above the plot's bottom edge.
    const double y =
        plotTop + 8 +
        std::min(24.0, 320.0 / static_cast<double>(lines.size())) * static_cast<double>(s);
    out << "<line x1=\"" << legendLeft << "\" y1=\"" << coordinate(y) << "\" x2=\""
        << legendLeft + 30 << "\" y2=\"" << coordinate(y) << "\" stroke=\"" << style.colour
        << "\" stroke-width=\"2\"";
    if (*style.dashes != '\0') out << " stroke-dasharray=\"" << style.dashes << "\"";
    out << "/>\n";
    drawMarker(out, style.marker, legendLeft + 15, y, style.colour);
    text(out, legendLeft + 38, y + 4, "start", 11, legendLabel(s, lines));
  }
}

}  // namespace
// Works in a single pass over the input, so the ampersands it inserts are not escaped again. Bytes
// of multi-byte UTF-8 characters fall through unchanged. Both kinds of quote are covered, so the
// result also fits into an attribute.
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
  // Starts at 0, so without points, or with values all 0, the fallback width of the x axis
  // applies.
  double highValue = 0;
  for (const SweepPoint& point : points) highValue = std::max(highValue, point.value);
  // The distinct models in the order they first appear; the first keeps the dash patterns of the
  // style table.
  std::vector<UncertainDatasetWriter::SampleCentre> models;
  for (const SweepPoint& point : points) {
    if (std::find(models.begin(), models.end(), point.model) == models.end()) {
      models.push_back(point.model);
    }
  }
  // The lines of a second model keep their colours and markers and are dotted.
  std::vector<ChartLine> lines;
  // Stands in when there is no run to take names from. It is declared out here because `first` may
  // refer to it until the lines are built.
  const ExperimentScores none;
  const ExperimentScores& first =
      points.empty() || points.front().runs.empty() ? none : points.front().runs.front();
  for (size_t m = 0; m < models.size(); ++m) {
    for (const size_t s : shownSeries(points)) {
      if (s == realSeries) continue;
      ChartLine line{seriesKey(first, s), seriesLabel(first, s), styleOf(s),
                     seriesPoints(points, s, models[m], measure)};
      if (models.size() > 1) {
        line.key += std::string(" ") + modelName(models[m]);
        line.label += std::string(", ") + modelName(models[m]);
        // Changes this line's own copy of the style, not the shared table.
        if (m > 0) line.style.dashes = "2 3";
      }
      lines.push_back(std::move(line));
    }
  }
  // Values all 0: the axis still reaches to the right.
  const Canvas canvas(Axis::around(0, highValue > 0 ? highValue : 0.05, 0),
                      Axis::around(yLow, yHigh, 0));

  // The clip rectangle reaches 5 units above and below the plot, so a marker at the top or bottom
  // edge, at most 4.5 from its centre, is shown whole.
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << " " << height << "\" font-family=\"sans-serif\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
      << "<clipPath id=\"plot\"><rect x=\"" << plotLeft << "\" y=\"" << plotTop - 5 << "\" width=\""
      << plotRight - plotLeft << "\" height=\"" << plotBottom - plotTop + 10 << "\"/></clipPath>\n";
  text(out, width / 2, 30, "middle", 17, title, " font-weight=\"bold\"");
  text(out, width / 2, 54, "middle", 11, subtitle);
  drawAxes(out, canvas, measureName(measure), xLabel);
  out << "<g clip-path=\"url(#plot)\">\n";
  // All bands come before any line, so that no band tints a line or marker of another series.
  for (const ChartLine& line : lines) drawBand(out, canvas, line.points, line.style);
  for (const ChartLine& line : lines) drawSeries(out, canvas, line.points, line.style);
  out << "</g>\n";
  // Outside the clipped group, since the legend lies to the right of the clip rectangle and would
  // vanish in it.
  drawLegend(out, lines);
  out << "</svg>\n";
  return out.str();
}
