// The accuracy verifier: reads the test, real and rand result files (named on the command
// line or by the run list runv.ini) and prints how much of the real objects' probability
// the test and the rand clustering put into the matching cluster, and on request how
// closely each agrees with the real clustering by further measures.
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Failure.h"
#include "ProcessWrapper.h"
#include "Verifier.h"

namespace {

const OptionSpec options[] = {
    {"measures", 0, nullptr,
     "after the two ratios, print for the test and then\n"
     "the rand clustering the best-match share, the\n"
     "adjusted Rand index and the normalised mutual\n"
     "information (lines ROLE-best-match:, ROLE-ari:,\n"
     "ROLE-nmi:)"},
};

const char* const description =
    "Reads the test, real and rand result files (without arguments, the three that the\n"
    "run list runv.ini names) and prints test: and rand:, each the share of the real\n"
    "objects' probability that the clustering puts into the cluster matching the real\n"
    "one. Clusters match when their centroids have the same rank in ascending\n"
    "lexicographic order.\n";

const char* const epilogue =
    "best-match: the compared probability that lies in the cluster matched to its\n"
    "object's real cluster under the best one-to-one matching of clusters, over the\n"
    "compared probability. ari and nmi: the adjusted Rand index and the normalised\n"
    "mutual information (arithmetic mean of the entropies, natural logarithms) of the\n"
    "objects, each labelled by the cluster holding most of its probability (equal\n"
    "masses: the lower cluster). Where a formula has no value (one cluster on a side,\n"
    "no objects), ari and nmi are 1 for the same clustering and 0 otherwise.\n"
    "\n"
    "Exit status: 0 done; 2 bad input or options; 3 the report could not be written.\n";

const ProgramSpec programSpec{"kestrum", "[TEST REAL RAND]", description, 3, options, epilogue};

VerifierOptions optionsFrom(const CommandLine& line) {
  VerifierOptions o;
  o.measures = line.has("measures");
  const std::vector<std::string>& names = line.getOperands();
  if (names.empty()) return o;
  if (names.size() != 3) {
    throw Failure(Failure::badInput,
                  "expected the test, real and rand result files, found " +
                      std::to_string(names.size()) + " names",
                  "try 'kestrum --help'");
  }
  for (const std::string& name : names) {
    if (name.empty())
      throw Failure(Failure::badInput, "expected a result file name, found ''", "command line");
  }
  o.resultFiles = ResultNames{names[0], names[1], names[2]};
  return o;
}

int verifyAsAsked(int argc, char** argv) {
  const CommandLine line(programSpec, argc, argv);
  if (line.answeredHelpOrVersion(std::cout)) return 0;
  return verify(optionsFrom(line), std::cout);
}

}  // namespace

int main(int argc, char** argv) {
  return runReportingFailures(programSpec.name, [&] { return verifyAsAsked(argc, argv); });
}
