/*
 * Reduces the scores of repeated runs to a mean with a 95 % interval, and compares two paired
 * lists by summarising their differences. PairedComparison::of hands those differences to
 * Summary::of, which takes its t factor from studentT975. No state is kept between calls, so their
 * order does not matter.
 */
#include "Statistics.h"

#include <cmath>
#include <iterator>

namespace {

// Entry i belongs to i + 1 degrees of freedom: the first is for 1, the last for 30.
constexpr double tTable[] = {12.706204736, 4.302652730, 3.182446305, 2.776445105, 2.570581836,
                             2.446911851,  2.364624252, 2.306004135, 2.262157163, 2.228138852,
                             2.200985160,  2.178812830, 2.160368656, 2.144786688, 2.131449546,
                             2.119905299,  2.109815578, 2.100922040, 2.093024054, 2.085963447,
                             2.079613845,  2.073873068, 2.068657610, 2.063898562, 2.059538553,
                             2.055529439,  2.051830516, 2.048407142, 2.045229642, 2.042272456};

}  // namespace

double studentT975(uint32_t degrees) {
  if (degrees == 0) return 0;
  if (degrees <= std::size(tTable)) return tTable[degrees - 1];
  const double z = 1.959963984540054;
  const double n = degrees;
  const double z3 = z * z * z, z5 = z3 * z * z, z7 = z5 * z * z;
  return z + (z3 + z) / (4 * n) + (5 * z5 + 16 * z3 + 3 * z) / (96 * n * n) +
         (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / (384 * n * n * n);
}

Summary Summary::of(const std::vector<double>& values) {
  Summary summary;
  summary.count = static_cast<uint32_t>(values.size());
  if (values.empty()) return summary;
  double sum = 0;
  for (const double value : values) sum += value;
  summary.mean = sum / static_cast<double>(values.size());
  // One value leaves nothing to divide by in n - 1, so the interval collapses onto the mean and
  // hasSpread stays false.
  if (values.size() < 2) {
    summary.low = summary.high = summary.mean;
    return summary;
  }
  double squares = 0;
  for (const double value : values) squares += (value - summary.mean) * (value - summary.mean);
  summary.hasSpread = true;
  summary.standardDeviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
  // For 1, 2, 3 the mean is 2 and the deviation 1; with 2 degrees of freedom half is 4.3027 /
  // sqrt(3), about 2.484.
  const double half = studentT975(summary.count - 1) * summary.standardDeviation /
                      std::sqrt(static_cast<double>(values.size()));
  summary.low = summary.mean - half;
  summary.high = summary.mean + half;
  return summary;
}

PairedComparison PairedComparison::of(const std::vector<double>& scores,
                                      const std::vector<double>& baseline) {
  PairedComparison comparison;
  std::vector<double> differences;
  // Entries past the end of the shorter list are ignored. A tie needs exact equality, and a NaN on
  // either side counts as a loss.
  for (size_t i = 0; i < scores.size() && i < baseline.size(); ++i) {
    differences.push_back(scores[i] - baseline[i]);
    if (scores[i] > baseline[i]) {
      ++comparison.wins;
    } else if (scores[i] == baseline[i]) {
      ++comparison.ties;
    } else {
      ++comparison.losses;
    }
  }
  comparison.difference = Summary::of(differences);
  return comparison;
}
