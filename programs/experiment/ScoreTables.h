#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "ExperimentScores.h"
#include "Sweep.h"

// The experiment's scores as people and programs read them. Numbers are in the stream's
// default format (six significant digits) everywhere, so the printed tables and the CSV
// agree.

// One row per variant and one for rand:
//   variant            rank share  best match  ARI
//   A sample level     0.988       0.988       0.952497
//   ...
//   rand (reported)    0.99        0.99        0.960334
void printScores(std::ostream& out, const ExperimentScores& scores);

// The same columns after a radius column, one row per radius and series (the variants,
// then rand), the means over the seeds.
void printSweep(std::ostream& out, const std::vector<SweepPoint>& points);

// The sweep as CSV, a header row and the rows of printSweep:
//   radius,variant,rank_share,best_match,ari
//   0.05,A,0.988,0.988,0.952497
// where the variant is its letter or "rand".
std::string sweepCsv(const std::vector<SweepPoint>& points);

// The series of the tables and the chart: the variants in table order, then rand.
inline constexpr size_t seriesCount = variantCount + 1;
const Scores& seriesScores(const ExperimentScores& scores, size_t series);
// "A", ..., "D", "rand".
std::string seriesKey(size_t series);
// "A sample level", ..., "rand (reported)".
std::string seriesLabel(size_t series);
