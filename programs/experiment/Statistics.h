#pragma once

#include <cstdint>
#include <vector>

// The spread of a score over the seeds of a sweep: the mean, the sample standard deviation
// (n - 1 in the divisor) and the 95 % interval of the mean by Student's t with n - 1
// degrees of freedom, mean -/+ t(0.975, n - 1) * sd / sqrt(n). With one value the
// deviation and the interval are not defined (hasSpread false, all three 0).
struct Summary {
  uint32_t count = 0;
  double mean = 0;
  bool hasSpread = false;
  double standardDeviation = 0;
  double low = 0;
  double high = 0;

  double halfWidth() const { return (high - low) / 2; }
  // The values, added and squared in their order.
  static Summary of(const std::vector<double>& values);
};

// A clustering's score against the baseline's of the same runs, seed by seed: the summary
// of the differences (score - baseline), and how often the score was above, equal to or
// below the baseline.
struct PairedComparison {
  Summary difference;
  uint32_t wins = 0;
  uint32_t ties = 0;
  uint32_t losses = 0;

  // `scores` and `baseline` of one length, paired by position.
  static PairedComparison of(const std::vector<double>& scores,
                             const std::vector<double>& baseline);
};

// The 0.975 quantile of Student's t distribution with `degrees` (at least 1) degrees of
// freedom: tabled to 30, above by the Cornish-Fisher expansion about the normal quantile
// (its error below 1e-6 there).
double studentT975(uint32_t degrees);
