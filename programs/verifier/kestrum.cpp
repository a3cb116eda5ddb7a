// The accuracy verifier: reads the test, real and rand result files (named on the command
// line or by the run list runv.ini) and prints how much of the real objects' probability
// the test and the rand clustering put into the matching cluster, and on request how
// closely each agrees with the real clustering by further measures.
#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <sstream>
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

// A dataset begins with a line of two whole numbers, its object count and dimension; a
// result file's first line holds four items.
bool beginsLikeDataset(const std::string& fileName) {
  // Only a regular file is opened: the open of a FIFO would wait for a writer.
  struct stat status;
  if (::stat(fileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  std::ifstream in(fileName, std::ios::binary);
  std::string line;
  if (!std::getline(in, line)) return false;
  std::istringstream items(line);
  std::string item;
  int count = 0;
  while (items >> item) {
    if (item.find_first_not_of("0123456789") != std::string::npos) return false;
    ++count;
  }
  return count == 2;
}

// A dataset given where a result file belongs fails somewhere in its objects, with a
// message about them; it is told as what it is instead.
Failure toldAsNoResultFile(const Failure& failure) {
  const std::string& location = failure.getLocation();
  const size_t colon = location.find(": ");
  const std::string file = location.substr(0, colon);
  if (failure.getStatus() != Failure::badInput || file.empty() || !beginsLikeDataset(file)) {
    return failure;
  }
  return Failure(Failure::badInput,
                 "not a result file: it begins as a dataset does (object count, dimension), "
                 "not with a result's 4 header numbers",
                 file);
}

int verifyAsAsked(int argc, char** argv) {
  const CommandLine line(programSpec, argc, argv);
  if (line.answeredHelpOrVersion(std::cout)) return 0;
  const VerifierOptions options = optionsFrom(line);
  try {
    return verify(options, std::cout);
  } catch (const Failure& failure) {
    throw toldAsNoResultFile(failure);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return runReportingFailures(programSpec.name, [&] { return verifyAsAsked(argc, argv); });
}
