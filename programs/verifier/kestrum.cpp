// The accuracy verifier: reads the test, real and rand result files (named on the command
// line or by the run list runv.ini) and prints how much of the real objects' probability
// the test and the rand clustering put into the matching cluster, and on request how
// closely each agrees with the real clustering by further measures.
#include <iostream>
#include <string>
#include <vector>

#include "Failure.h"
#include "ProcessWrapper.h"
#include "Verifier.h"

namespace {

VerifierOptions optionsFrom(const std::vector<std::string>& given) {
  VerifierOptions options;
  std::vector<std::string> names;
  for (const std::string& argument : given) {
    if (argument == "--measures") {
      options.measures = true;
    } else {
      names.push_back(argument);
    }
  }
  if (!names.empty()) {
    if (names.size() != 3) {
      throw Failure(Failure::badInput,
                    "expected the test, real and rand result files, found " +
                        std::to_string(names.size()) + " names: try 'kestrum --help'",
                    "");
    }
    options.resultFiles = ResultNames{names[0], names[1], names[2]};
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return runReportingFailures("kestrum", [&] { return verify(optionsFrom(arguments), std::cout); });
}
