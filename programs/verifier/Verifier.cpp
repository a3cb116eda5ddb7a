#include "Verifier.h"

#include "Accuracy.h"
#include "AccuracyReport.h"
#include "Failure.h"
#include "PrintableName.h"

int verify(const VerifierOptions& options, std::ostream& out) {
  try {
    const ResultNames names =
        options.resultFiles ? *options.resultFiles : ResultNames::readRunList();
    printAccuracy(out, measureAccuracy(names, options.measures));
  } catch (const Failure& failure) {
    // The rest of every message is printable already, so the whole of it can be escaped.
    throw Failure(failure.status(), printableName(failure.problem()),
                  printableName(failure.location()));
  }
  return 0;
}
