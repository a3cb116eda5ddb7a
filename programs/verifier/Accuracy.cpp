#include "Accuracy.h"

#include <cmath>
#include <string>
#include <utility>

#include "Failure.h"
#include "ResultReader.h"

namespace {

double ratioOf(double matchedMass, const RealAssignment& real, const ResultReader& compared) {
  const double ratio = matchedMass / real.weightTotal();
  if (!std::isfinite(ratio)) {
    throw Failure(Failure::badInput,
                  "the matched probability is beyond the range of a ratio to the real total",
                  compared.fileName());
  }
  return ratio;
}

// The table exists only while one compared file is read, and only when it fits.
ContingencyTable tableFor(const RealAssignment& real, const LabelMap& labels,
                          const ResultReader& compared) {
  const uint32_t rows = real.labelMap().size();
  const uint32_t columns = labels.size();
  if (!ContingencyTable::fits(rows, columns)) {
    throw Failure(Failure::badInput,
                  "the agreement measures need a table of " + std::to_string(rows) + " real by " +
                      std::to_string(columns) + " compared clusters, beyond " +
                      std::to_string(ContingencyTable::largestCellCount) + " cells",
                  compared.fileName());
  }
  return ContingencyTable(rows, columns);
}

AgreementMeasures measuresOf(const ContingencyTable& table, const RealAssignment& real,
                             const ResultReader& compared) {
  const double total = table.total();
  if (!std::isfinite(total)) {
    throw Failure(Failure::badInput,
                  "the compared samples' probabilities sum beyond the range of a double: the "
                  "agreement measures are undefined",
                  compared.fileName());
  }
  const AgreementMeasures measures = AgreementMeasures::of(table, real.weightTotal());
  if (!std::isfinite(measures.bestMatch) || !std::isfinite(measures.adjustedRand) ||
      !std::isfinite(measures.normalisedMutualInformation)) {
    throw Failure(Failure::badInput,
                  "the compared probabilities are beyond the range of the agreement measures",
                  compared.fileName());
  }
  return measures;
}

// One compared file's ratio, and with `agreement` its measures from the same pass.
double measureCompared(ResultReader& compared, const LabelMap& labels, const RealAssignment& real,
                       std::optional<AgreementMeasures>* agreement) {
  if (agreement == nullptr) return ratioOf(compared.matchedMass(labels, real), real, compared);
  ContingencyTable table = tableFor(real, labels, compared);
  const double ratio = ratioOf(compared.matchedMass(labels, real, &table), real, compared);
  *agreement = measuresOf(table, real, compared);
  return ratio;
}

}  // namespace

AccuracyRatios measureAccuracy(const ResultNames& names, bool agreement) {
  ResultReader in_real(names.real);
  ResultReader in_test(names.test);
  ResultReader in_rand(names.rand);

  in_real.readHeader();
  LabelMap realLabels = in_real.readClusterSection();
  const RealAssignment real = in_real.readRealObjects(std::move(realLabels));

  in_test.readHeader();
  in_test.requireShapeOf(in_real);
  const LabelMap testLabels = in_test.readClusterSection();
  in_rand.readHeader();
  in_rand.requireShapeOf(in_real);
  const LabelMap randLabels = in_rand.readClusterSection();

  AccuracyRatios ratios;
  ratios.test =
      measureCompared(in_test, testLabels, real, agreement ? &ratios.testAgreement : nullptr);
  ratios.rand =
      measureCompared(in_rand, randLabels, real, agreement ? &ratios.randAgreement : nullptr);
  return ratios;
}
