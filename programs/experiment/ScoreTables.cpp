#include "ScoreTables.h"

#include <ostream>
#include <sstream>

#include "TextTable.h"

namespace {

std::string number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::vector<std::string> scoreCells(const Scores& scores) {
  return {number(scores.rankShare), number(scores.bestMatch), number(scores.adjustedRand)};
}

}  // namespace

const Scores& seriesScores(const ExperimentScores& scores, size_t series) {
  return series < variantCount ? scores.variants[series] : scores.rand;
}

std::string seriesKey(size_t series) {
  return series < variantCount ? std::string(1, runVariants[series].letter) : "rand";
}

std::string seriesLabel(size_t series) {
  if (series < variantCount) return seriesKey(series) + " " + runVariants[series].label;
  return "rand (reported)";
}

void printScores(std::ostream& out, const ExperimentScores& scores) {
  TextTable table({"variant", "rank share", "best match", "ARI"});
  for (size_t s = 0; s < seriesCount; ++s) {
    std::vector<std::string> row{seriesLabel(s)};
    for (std::string& cell : scoreCells(seriesScores(scores, s))) row.push_back(std::move(cell));
    table.add(std::move(row));
  }
  table.print(out);
}

void printSweep(std::ostream& out, const std::vector<SweepPoint>& points) {
  TextTable table({"radius", "variant", "rank share", "best match", "ARI"});
  for (const SweepPoint& point : points) {
    for (size_t s = 0; s < seriesCount; ++s) {
      std::vector<std::string> row{number(point.radius), seriesLabel(s)};
      for (std::string& cell : scoreCells(seriesScores(point.mean, s))) {
        row.push_back(std::move(cell));
      }
      table.add(std::move(row));
    }
  }
  table.print(out);
}

std::string sweepCsv(const std::vector<SweepPoint>& points) {
  std::string csv = "radius,variant,rank_share,best_match,ari\n";
  for (const SweepPoint& point : points) {
    for (size_t s = 0; s < seriesCount; ++s) {
      csv += number(point.radius) + "," + seriesKey(s);
      for (const std::string& cell : scoreCells(seriesScores(point.mean, s))) csv += "," + cell;
      csv += "\n";
    }
  }
  return csv;
}
