/*
 * Turns scores into printed tables and CSV text, for one experiment or for a sweep. Rows are
 * addressed by a series number: the variants come first, then rand and real, and from seriesCount
 * on the added methods. shownSeries gives the order of the rows, seriesScores finds a row's scores
 * and measureOf picks one figure. For a sweep, valuesOf gathers one figure over the runs of a
 * point, and Summary and PairedComparison condense it. Rows and optional columns are decided from
 * the first run, so the runs of a sweep must agree in their methods and class scores.
 */
#include "ScoreTables.h"

#include <ostream>
#include <sstream>

#include "TextTable.h"

namespace {

using Measure = ExperimentOptions::Measure;

// Uses the stream's default format of six significant digits, in the tables and the CSVs alike:
// 0.123456789 becomes 0.123457 and 1234567 becomes 1.23457e+06.
std::string number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// An absent count becomes an empty CSV field, which keeps it apart from a count of 0.
std::string countText(const std::optional<uint64_t>& count) {
  return count ? std::to_string(*count) : "";
}

// The rank share is summarised beside the measures, as one more column.
constexpr Measure rankShare = static_cast<Measure>(-1);

// rankShare is -1 cast to Measure, equal to none of the enumerators, so it can travel through the
// same code as the real measures and is picked out here.
double valueOf(const Scores& scores, Measure measure) {
  return measure == rankShare ? scores.rankShare : measureOf(scores, measure);
}

// One value per run, in the order of the runs. PairedComparison needs this: two lists taken from
// the same point hold the same run at the same index.
std::vector<double> valuesOf(const SweepPoint& point, size_t series, Measure measure) {
  std::vector<double> values;
  for (const ExperimentScores& run : point.runs) {
    values.push_back(valueOf(seriesScores(run, series), measure));
  }
  return values;
}

// Leaves the field blank when the summary has no spread, instead of printing a figure that would
// look like a measured one.
std::string spreadText(const Summary& summary, double value) {
  return summary.hasSpread ? number(value) : "";
}

double meanOf(const SweepPoint& point, size_t series, double (*field)(const Scores&)) {
  std::vector<double> values;
  for (const ExperimentScores& run : point.runs) values.push_back(field(seriesScores(run, series)));
  return Summary::of(values).mean;
}

double costOf(const Scores& scores) {
  return scores.cost;
}
double passesOf(const Scores& scores) {
  return scores.passes;
}
// The 0 for an absent count would look like a real mean, so sweepCsv asks countsExpectedDistances
// before it uses this.
double expectedDistancesOf(const Scores& scores) {
  return static_cast<double>(scores.expectedDistances.value_or(0));
}

// Judged by the first run of the first point alone; a sweep without points or runs has no class
// columns.
bool hasClasses(const std::vector<SweepPoint>& points) {
  return !points.empty() && !points.front().runs.empty() &&
         points.front().runs.front().real.classes.has_value();
}

// Tests whether a count is there, not its size, so a count of 0 still qualifies. The first run
// speaks for the others of the point.
bool countsExpectedDistances(const SweepPoint& point, size_t series) {
  return !point.runs.empty() && seriesScores(point.runs.front(), series).expectedDistances;
}

}  // namespace

// Returns a reference into scores, which must outlive its use. Method m has the number seriesCount
// + m, so the first added method is series seriesCount; it must exist in scores.methods, as the
// index is not checked.
const Scores& seriesScores(const ExperimentScores& scores, size_t series) {
  if (series < variantCount) return scores.variants[series];
  if (series >= seriesCount) return scores.methods[series - seriesCount].scores;
  return series == randSeries ? scores.rand : scores.real;
}

// For numbers below seriesCount. A method's key is kept in the scores, so its number needs the
// overload that takes them; here it would come out as "real".
std::string seriesKey(size_t series) {
  if (series < variantCount) return std::string(1, runVariants[series].letter);
  return series == randSeries ? "rand" : "real";
}

std::string seriesLabel(size_t series) {
  if (series < variantCount) return seriesKey(series) + " " + runVariants[series].label;
  return series == randSeries ? "rand (reported)" : "real (exact points)";
}

std::string seriesKey(const ExperimentScores& scores, size_t series) {
  return series >= seriesCount ? scores.methods[series - seriesCount].key : seriesKey(series);
}

std::string seriesLabel(const ExperimentScores& scores, size_t series) {
  return series >= seriesCount ? scores.methods[series - seriesCount].label : seriesLabel(series);
}

// The row order differs from the numbering: the methods have the highest numbers but stand between
// the variants and the two reference rows, rand and real.
std::vector<size_t> shownSeries(const ExperimentScores& scores) {
  std::vector<size_t> series;
  for (size_t s = 0; s < variantCount; ++s) series.push_back(s);
  for (size_t m = 0; m < scores.methods.size(); ++m) series.push_back(seriesCount + m);
  series.push_back(randSeries);
  series.push_back(realSeries);
  return series;
}

// Without any run, an empty ExperimentScores stands in, which gives the variants, rand and real
// and no methods.
std::vector<size_t> shownSeries(const std::vector<SweepPoint>& points) {
  if (points.empty() || points.front().runs.empty()) return shownSeries(ExperimentScores{});
  return shownSeries(points.front().runs.front());
}

double measureOf(const Scores& scores, Measure measure) {
  // Without class scores the class measures return the values of a default AgreementMeasures, so
  // callers check for classes before they show them.
  const AgreementMeasures classes = scores.classes.value_or(AgreementMeasures{});
  switch (measure) {
    case Measure::ari:
      return scores.adjustedRand;
    case Measure::nmi:
      return scores.normalisedMutualInformation;
    case Measure::bestMatch:
      return scores.bestMatch;
    case Measure::classAri:
      return classes.adjustedRand;
    case Measure::classNmi:
      return classes.normalisedMutualInformation;
    case Measure::classBestMatch:
      return classes.bestMatch;
  }
  // Reached for the rankShare value, which matches no case. measureKey and measureName end the
  // same way, and sweepCsv depends on that for its rank_share columns.
  return scores.rankShare;
}

const char* measureKey(Measure measure) {
  switch (measure) {
    case Measure::ari:
      return "ari";
    case Measure::nmi:
      return "nmi";
    case Measure::bestMatch:
      return "best_match";
    case Measure::classAri:
      return "class_ari";
    case Measure::classNmi:
      return "class_nmi";
    case Measure::classBestMatch:
      return "class_best_match";
  }
  return "rank_share";
}

const char* measureName(Measure measure) {
  switch (measure) {
    case Measure::ari:
      return "ARI";
    case Measure::nmi:
      return "NMI";
    case Measure::bestMatch:
      return "best match";
    case Measure::classAri:
      return "ARI against the classes";
    case Measure::classNmi:
      return "NMI against the classes";
    case Measure::classBestMatch:
      return "best match against the classes";
  }
  return "rank share";
}

// Gives code outside this file the per-run values, which valuesOf in the unnamed namespace cannot.
std::vector<double> seriesValues(const SweepPoint& point, size_t series, Measure measure) {
  return valuesOf(point, series, measure);
}

// The cells below must keep the order and number of the header: eight, or eleven with classes.
// Whether there are class columns is decided by the real row and then holds for all rows.
void printScores(std::ostream& out, const ExperimentScores& scores) {
  const bool classes = scores.real.classes.has_value();
  std::vector<std::string> header{"clustering", "ARI",  "NMI",    "best match",
                                  "rank share", "cost", "passes", "expected distances"};
  if (classes) header.insert(header.end(), {"class ARI", "class NMI", "class best match"});
  TextTable table(header);
  for (const size_t s : shownSeries(scores)) {
    const Scores& row = seriesScores(scores, s);
    std::vector<std::string> cells{
        seriesLabel(scores, s),
        number(row.adjustedRand),
        number(row.normalisedMutualInformation),
        number(row.bestMatch),
        number(row.rankShare),
        number(row.cost),
        std::to_string(row.passes),
        row.expectedDistances ? std::to_string(*row.expectedDistances) : "-"};
    if (classes) {
      for (const Measure measure :
           {Measure::classAri, Measure::classNmi, Measure::classBestMatch}) {
        cells.push_back(number(measureOf(row, measure)));
      }
    }
    table.add(std::move(cells));
  }
  table.print(out);
}

// Each point needs at least one run, since the labels are taken from its first. A row has twelve
// cells, or fourteen with classes, in the order of the header.
void printSweep(std::ostream& out, const std::vector<SweepPoint>& points, const char* axis) {
  const bool classes = hasClasses(points);
  std::vector<std::string> header{axis,           "model", "clustering", "ARI",
                                  "+-",           "NMI",   "best match", "ARI - rand",
                                  "95% interval", "W/T/L", "cost",       "passes"};
  if (classes) header.insert(header.end(), {"class ARI", "+-"});
  TextTable table(header);
  for (const SweepPoint& point : points) {
    // Computed once per point, as each row of the point is compared with the same rand values.
    const std::vector<double> rand = valuesOf(point, randSeries, Measure::ari);
    for (const size_t s : shownSeries(points)) {
      const std::vector<double> ari = valuesOf(point, s, Measure::ari);
      const Summary summary = Summary::of(ari);
      // Pairs the two ARI values of each run, so the differences between the runs' datasets do not
      // blur the gain over rand. With ARIs of 0.9 and 0.6 against 0.8 and 0.5, both runs gain 0.1
      // although the runs lie 0.3 apart.
      const PairedComparison paired = PairedComparison::of(ari, rand);
      const Summary& gain = paired.difference;
      std::vector<std::string> cells{
          number(point.value),
          modelName(point.model),
          seriesLabel(point.runs.front(), s),
          number(summary.mean),
          spreadText(summary, summary.halfWidth()),
          number(Summary::of(valuesOf(point, s, Measure::nmi)).mean),
          number(Summary::of(valuesOf(point, s, Measure::bestMatch)).mean),
          s == randSeries ? "" : number(gain.mean),
          s == randSeries || !gain.hasSpread
              ? ""
              : "[" + number(gain.low) + ", " + number(gain.high) + "]",
          s == randSeries ? ""
                          : std::to_string(paired.wins) + "/" + std::to_string(paired.ties) + "/" +
                                std::to_string(paired.losses),
          number(meanOf(point, s, costOf)),
          number(meanOf(point, s, passesOf))};
      if (classes) {
        const Summary classAri = Summary::of(valuesOf(point, s, Measure::classAri));
        cells.push_back(number(classAri.mean));
        cells.push_back(spreadText(classAri, classAri.halfWidth()));
      }
      table.add(std::move(cells));
    }
  }
  table.print(out);
}

// One line per point, run and series: with variants A to E and no added methods, a run gives 7
// lines. Fields are joined without quotes, so the series is named by its key; a label such as
// "FDBSCAN, noise last" would break the columns at its comma.
std::string sweepRunsCsv(const std::vector<SweepPoint>& points, const char* axis) {
  const bool classes = hasClasses(points);
  std::string csv = std::string(axis) +
                    ",model,seed,clustering,ari,nmi,best_match,rank_share,cost,passes,"
                    "expected_distances" +
                    (classes ? ",class_ari,class_nmi,class_best_match" : "") + "\n";
  for (const SweepPoint& point : points) {
    for (size_t r = 0; r < point.runs.size(); ++r) {
      for (const size_t s : shownSeries(points)) {
        const Scores& row = seriesScores(point.runs[r], s);
        // The seed is not stored with a run; it is derived from the position, so the runs must
        // stand in the order of the seeds 1, 2, 3 and so on.
        csv += number(point.value) + "," + modelName(point.model) + "," + std::to_string(r + 1) +
               "," + seriesKey(point.runs[r], s) + "," + number(row.adjustedRand) + "," +
               number(row.normalisedMutualInformation) + "," + number(row.bestMatch) + "," +
               number(row.rankShare) + "," + number(row.cost) + "," + std::to_string(row.passes) +
               "," + countText(row.expectedDistances);
        if (classes) {
          for (const Measure measure :
               {Measure::classAri, Measure::classNmi, Measure::classBestMatch}) {
            csv += "," + number(measureOf(row, measure));
          }
        }
        csv += "\n";
      }
    }
  }
  return csv;
}

// One line per point and series, with the runs condensed. There are 4 leading columns, 4 per
// measure, 3 per measure for the comparison with rand, and 6 at the end: 38 columns for the four
// basic measures, 59 with the three class measures.
std::string sweepCsv(const std::vector<SweepPoint>& points, const char* axis) {
  std::vector<Measure> summarised = {Measure::ari, Measure::nmi, Measure::bestMatch, rankShare};
  if (hasClasses(points)) {
    summarised.insert(summarised.end(),
                      {Measure::classAri, Measure::classNmi, Measure::classBestMatch});
  }
  std::string csv = std::string(axis) + ",model,clustering,runs";
  // The header and the lines walk the same list in two separate passes, first the summaries of all
  // measures and then their comparisons with rand. A change to one of these loops needs the same
  // change in its counterpart below.
  for (const Measure measure : summarised) {
    const std::string key = measureKey(measure);
    csv += "," + key + "_mean," + key + "_sd," + key + "_low," + key + "_high";
  }
  for (const Measure measure : summarised) {
    const std::string key = measureKey(measure);
    csv += "," + key + "_vs_rand_mean," + key + "_vs_rand_low," + key + "_vs_rand_high";
  }
  csv += ",ari_wins,ari_ties,ari_losses,cost_mean,passes_mean,expected_distances_mean\n";
  for (const SweepPoint& point : points) {
    for (const size_t s : shownSeries(points)) {
      // Takes the key from the point's first run, so each point must have one.
      csv += number(point.value) + "," + modelName(point.model) + "," +
             seriesKey(point.runs.front(), s) + "," + std::to_string(point.runs.size());
      for (const Measure measure : summarised) {
        const Summary summary = Summary::of(valuesOf(point, s, measure));
        csv += "," + number(summary.mean) + "," + spreadText(summary, summary.standardDeviation) +
               "," + spreadText(summary, summary.low) + "," + spreadText(summary, summary.high);
      }
      // The rand row is compared with itself here and keeps its figures, where printSweep leaves
      // those cells blank.
      for (const Measure measure : summarised) {
        const Summary gain =
            PairedComparison::of(valuesOf(point, s, measure), valuesOf(point, randSeries, measure))
                .difference;
        csv += "," + number(gain.mean) + "," + spreadText(gain, gain.low) + "," +
               spreadText(gain, gain.high);
      }
      // Wins, ties and losses are given for the ARI alone, whatever other measures are summarised.
      const PairedComparison ari = PairedComparison::of(valuesOf(point, s, Measure::ari),
                                                        valuesOf(point, randSeries, Measure::ari));
      csv +=
          "," + std::to_string(ari.wins) + "," + std::to_string(ari.ties) + "," +
          std::to_string(ari.losses) + "," + number(meanOf(point, s, costOf)) + "," +
          number(meanOf(point, s, passesOf)) + "," +
          (countsExpectedDistances(point, s) ? number(meanOf(point, s, expectedDistancesOf)) : "") +
          "\n";
    }
  }
  return csv;
}
