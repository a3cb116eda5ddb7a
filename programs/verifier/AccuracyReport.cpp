/*
 * Writes both ratios first, then three lines for each side whose optional measures hold a value,
 * going through one shared helper so that the two roles keep the same line names and order.
 */
#include "AccuracyReport.h"

namespace {

void printAgreement(std::ostream& out, const char* role, const AgreementMeasures& measures) {
  out << role << "-best-match:" << measures.bestMatch << std::endl;
  out << role << "-ari:" << measures.adjustedRand << std::endl;
  out << role << "-nmi:" << measures.normalisedMutualInformation << std::endl;
}

}  // namespace

void printAccuracy(std::ostream& out, const AccuracyRatios& ratios) {
  out << "test:" << ratios.test << std::endl;
  out << "rand:" << ratios.rand << std::endl;
  if (ratios.testAgreement) printAgreement(out, "test", *ratios.testAgreement);
  if (ratios.randAgreement) printAgreement(out, "rand", *ratios.randAgreement);
}
