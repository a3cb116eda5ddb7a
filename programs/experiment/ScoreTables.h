#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "ExperimentOptions.h"
#include "ExperimentScores.h"
#include "Statistics.h"
#include "Sweep.h"

// The experiment's scores as people and programs read them. Numbers are in the stream's
// default format (six significant digits) everywhere, so the printed tables and the CSVs
// agree.

// The series of the tables and the chart: the variants in table order, then rand, then
// real (the reference, scored against itself); the methods an experiment adds are the
// series from seriesCount on, one each, and are shown after the variants.
inline constexpr size_t randSeries = variantCount;
inline constexpr size_t realSeries = variantCount + 1;
inline constexpr size_t seriesCount = variantCount + 2;
const Scores& seriesScores(const ExperimentScores& scores, size_t series);
// "A", ..., "E", "rand", "real".
std::string seriesKey(size_t series);
// "A sample level", ..., "rand (reported)", "real (exact points)".
std::string seriesLabel(size_t series);
// The same for the series of an experiment's scores, its methods' among them ("medoids",
// "medoids UK-medoids").
std::string seriesKey(const ExperimentScores& scores, size_t series);
std::string seriesLabel(const ExperimentScores& scores, size_t series);
// The series of the scores in the order shown: the variants, the methods, rand, real.
std::vector<size_t> shownSeries(const ExperimentScores& scores);
// The series of a sweep's points, as those of their first run (every run of a sweep has
// the same methods).
std::vector<size_t> shownSeries(const std::vector<SweepPoint>& points);

// The measures a sweep summarises, in the order of its tables.
inline constexpr ExperimentOptions::Measure measures[] = {ExperimentOptions::Measure::ari,
                                                          ExperimentOptions::Measure::nmi,
                                                          ExperimentOptions::Measure::bestMatch};
double measureOf(const Scores& scores, ExperimentOptions::Measure measure);
// "ari", "nmi", "best_match" (CSV) and "ARI", "NMI", "best match" (tables, chart).
const char* measureKey(ExperimentOptions::Measure measure);
const char* measureName(ExperimentOptions::Measure measure);

// A series' values of one measure (or of the rank share) over the runs of a point.
std::vector<double> seriesValues(const SweepPoint& point, size_t series,
                                 ExperimentOptions::Measure measure);

// One row per clustering:
//   clustering  ARI  NMI  best match  rank share  cost  passes  expected distances
void printScores(std::ostream& out, const ExperimentScores& scores);

// `axis` is "radius" or "samples": what the sweep varies, the first column of each table.

// Per radius (or S), model and clustering: the mean ARI and the half-width of its 95 %
// interval, the mean NMI and best match, the ARI's paired difference to rand with its
// interval, the wins, ties and losses against rand, the mean cost and passes.
void printSweep(std::ostream& out, const std::vector<SweepPoint>& points, const char* axis);

// Every run, one row per radius (or S), model, seed and clustering:
//   radius,model,seed,clustering,ari,nmi,best_match,rank_share,cost,passes,expected_distances
// (expected_distances empty for the variants that do not count them).
std::string sweepRunsCsv(const std::vector<SweepPoint>& points, const char* axis);

// Per radius (or S), model and clustering: runs; per measure (ari, nmi, best_match, rank_share) its
// mean, sd, low and high (the 95 % interval of the mean); per measure the paired difference to rand
// (MEASURE_vs_rand_mean, _low, _high); the ARI's wins, ties and losses against rand; the mean cost,
// passes and expected distances. Fields without a value (a spread of one seed, the expected
// distances of a variant that does not count them) are empty.
std::string sweepCsv(const std::vector<SweepPoint>& points, const char* axis);
