/*
 * Measures how much of a real result's total weight two compared results match, as one ratio each,
 * with agreement measures on request. The real file is read through first, since its assignment is
 * what both others are measured against. Each file is read in the order header, cluster section,
 * objects, and the compared files' objects come last, one file after the other. With agreement on,
 * the pass that yields a ratio also fills the two contingency tables behind the measures.
 */
#include "Accuracy.h"

#include <cmath>
#include <string>
#include <utility>

#include "Failure.h"
#include "ResultReader.h"

namespace {

// A matched mass of 3 against a total of 4 gives 0.75. A zero total or an overflowed mass makes
// the quotient infinite or NaN, and the one check after the division catches both.
double ratioOf(double matchedMass, const RealAssignment& real, const ResultReader& compared) {
  const double ratio = matchedMass / real.getWeightTotal();
  if (!std::isfinite(ratio)) {
    throw Failure(Failure::badInput,
                  "the matched probability is beyond the range of a ratio to the real total",
                  compared.getFileName());
  }
  return ratio;
}

// The table exists only while one compared file is read, and only when it fits.
ContingencyTable tableFor(const RealAssignment& real, const LabelMap& labels,
                          const ResultReader& compared) {
  const uint32_t rows = real.getLabelMap().getClusterCount();
  const uint32_t columns = labels.getClusterCount();
  // Asked before the table is made, so that too many clusters end in a message with both counts
  // and not in an oversized allocation.
  if (!ContingencyTable::fits(rows, columns)) {
    throw Failure(Failure::badInput,
                  "the agreement measures need a table of " + std::to_string(rows) + " real by " +
                      std::to_string(columns) + " compared clusters, beyond " +
                      std::to_string(ContingencyTable::largestCellCount) + " cells",
                  compared.getFileName());
  }
  return ContingencyTable(rows, columns);
}

AgreementMeasures measuresOf(const ContingencyTable& samples, const ContingencyTable& objects,
                             const ResultReader& compared) {
  // Tested before the measures are worked out, so that an overflow of the sum itself is told apart
  // from one in the measures' own arithmetic.
  const double total = samples.total();
  if (!std::isfinite(total)) {
    throw Failure(Failure::badInput,
                  "the compared samples' probabilities sum beyond the range of a double: the "
                  "agreement measures are undefined",
                  compared.getFileName());
  }
  const AgreementMeasures measures = AgreementMeasures::of(samples, objects);
  if (!std::isfinite(measures.bestMatch) || !std::isfinite(measures.adjustedRand) ||
      !std::isfinite(measures.normalisedMutualInformation)) {
    throw Failure(Failure::badInput,
                  "the compared probabilities are beyond the range of the agreement measures",
                  compared.getFileName());
  }
  return measures;
}

// One compared file's ratio, and with `agreement` its measures from the same pass.
double measureCompared(ResultReader& compared, const LabelMap& labels, const RealAssignment& real,
                       std::optional<AgreementMeasures>* agreement) {
  // Without `agreement` no table is made, so the limit on cells does not apply and the ratio alone
  // is found.
  if (agreement == nullptr) return ratioOf(compared.matchedMass(labels, real), real, compared);
  // With 3 real and 4 compared clusters, `samples` is 3 by 4 and `objects` 3 by 5.
  ContingencyTable samples = tableFor(real, labels, compared);
  // One more column for the objects without samples, which no cluster holds.
  ContingencyTable objects(samples.getRowCount(), samples.getColumnCount() + 1);
  // This call fills both tables while it sums the mass, so it must come before measuresOf, which
  // reads them.
  const double ratio =
      ratioOf(compared.matchedMass(labels, real, &samples, &objects), real, compared);
  *agreement = measuresOf(samples, objects, compared);
  return ratio;
}

}  // namespace

AccuracyRatios measureAccuracy(const ResultNames& names, bool agreement) {
  ResultReader realFile(names.real);
  ResultReader testFile(names.test);
  ResultReader randFile(names.rand);

  realFile.readHeader();
  LabelMap realLabels = realFile.readClusterSection();
  // The labels move into the assignment; from here on they are reached through real.getLabelMap().
  const RealAssignment real = realFile.readRealObjects(std::move(realLabels));

  // Both compared files have their shape checked against the real one before the objects of either
  // are read, so a mismatch in the second shows up before the first is measured.
  testFile.readHeader();
  testFile.requireShapeOf(realFile);
  const LabelMap testLabels = testFile.readClusterSection();
  randFile.readHeader();
  randFile.requireShapeOf(realFile);
  const LabelMap randLabels = randFile.readClusterSection();

  AccuracyRatios ratios;
  // A null pointer turns the measures off and leaves testAgreement as it was constructed.
  ratios.test =
      measureCompared(testFile, testLabels, real, agreement ? &ratios.testAgreement : nullptr);
  ratios.rand =
      measureCompared(randFile, randLabels, real, agreement ? &ratios.randAgreement : nullptr);
  return ratios;
}
