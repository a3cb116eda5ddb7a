// The accuracy verifier: reads the run list runv.ini and the test, real and rand result
// files it names, and prints how much of the real objects' probability the test and the
// rand clustering put into the matching cluster.
#include <iostream>

#include "Accuracy.h"
#include "ProcessWrapper.h"

namespace {

int verify() {
  const AccuracyRatios ratios = measureAccuracy(ResultNames::readRunList());
  std::cout << "test:" << ratios.test << std::endl;
  std::cout << "rand:" << ratios.rand << std::endl;
  return 0;
}

}  // namespace

int main() {
  return runReportingFailures("kestrum", verify);
}
