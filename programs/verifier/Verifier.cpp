/*
 * Resolves the result names, given ones before the run list, then measures and prints.
 */
#include "Verifier.h"

#include "Accuracy.h"
#include "AccuracyReport.h"

int verify(const VerifierOptions& options, std::ostream& out) {
  const ResultNames names = options.resultFiles ? *options.resultFiles : ResultNames::readRunList();
  printAccuracy(out, measureAccuracy(names, options.measures));
  return 0;
}
