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

}  // namespace

AccuracyRatios measureAccuracy(const ResultNames& names) {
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
  ratios.test = ratioOf(in_test.matchedMass(testLabels, real), real, in_test);
  ratios.rand = ratioOf(in_rand.matchedMass(randLabels, real), real, in_rand);
  return ratios;
}
