// The accuracy verifier: reads the test, real and rand result files (named on the command
// line or by the run list runv.ini) and prints how much of the real objects' probability
// the test and the rand clustering put into the matching cluster, and on request how
// closely each agrees with the real clustering by further measures.
#include <iostream>

#include "Failure.h"
#include "Verifier.h"

namespace {

VerifierOptions options;

int verifyWithOptions() {
  return verify(options, std::cout);
}

}  // namespace

int main() {
  return runReportingFailures("kestrum", verifyWithOptions);
}
