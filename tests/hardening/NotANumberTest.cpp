// Numbers that are not numbers: a run whose means, costs or total cost would not be finite
// stops with status 2 naming the cluster and the pass, and writes no result; the result
// of an earlier run stays as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FaultTable.h"

namespace {

const std::string meansBeyondFloat =
    "mean is not finite: the coordinates or probabilities are "
    "beyond what its sums can hold: cluster 0, pass 1\n";
// Here the mean of 0 and 1e10 is still finite, 5e9; the squared distance 2.5e19 times 1e300 is
// what passes the double limit of about 1.8e308.
const std::string costBeyondDouble =
    "cost is not finite: the coordinates or probabilities are "
    "beyond what its sums can hold: cluster 0, pass 2\n";
// No cluster is named because each cluster's own cost is finite and just their sum overflows.
const std::string totalBeyondDouble =
    "total cost is not finite: the clusters' costs are beyond what a sum can hold: pass 2\n";

struct Dataset {
  const char* what;
  const char* text;
  const char* k;
  // The variants that stop, each with the end of its message.
  std::vector<std::pair<const char*, std::string>> stops;
};

TEST(NotANumber, ARunThatWouldReportANumberThatIsNoneStopsWithoutAResult) {
  const auto all = [](const std::string& ending) {
    return std::vector<std::pair<const char*, std::string>>{
        {RAVLEK, ending}, {RAVLEK_A, ending}, {RAVLEK_B, ending}, {RAVLEK_C, ending}};
  };
  // In the last two datasets the points 0, 2 and 100, 102 lie 1 from their means, so each cluster
  // costs 2 * 0.5e308 = 1e308 and the total is 2e308. They list one program each, since the
  // variants differ in which probability weighs the cost.
  const Dataset datasets[] = {
      {"finite coordinates whose sum overflows a float",
       "2 1\n0 1 1\n0 3e38 1\n1 1 1\n1 3.4e38 1\n", "1", all("the " + meansBeyondFloat)},
      {"probabilities of 1e300 far from the centroid",
       "2 1\n0 1 1e300\n0 0 1e300\n1 1 1e300\n1 1e10 1e300\n", "1", all("the " + costBeyondDouble)},
      {"probabilities of both signs, whose costs sum to NaN",
       "2 1\n0 1 1\n0 0 1e300\n1 1 1\n1 1e10 -1e300\n", "1", all("the " + costBeyondDouble)},
      {"cluster costs whose total overflows a double, by sample probabilities",
       "4 1\n0 1 1\n0 0 0.5e308\n1 1 1\n1 100 0.5e308\n2 1 1\n2 2 0.5e308\n3 1 1\n3 102 0.5e308\n",
       "2",
       {{RAVLEK_C, "the " + totalBeyondDouble}}},
      {"cluster costs whose total overflows a double, by object probabilities",
       "4 1\n0 1 0.5e308\n0 0 1\n1 1 0.5e308\n1 100 1\n2 1 0.5e308\n2 2 1\n3 1 0.5e308\n3 102 1\n",
       "2",
       {{RAVLEK, "the " + totalBeyondDouble}}},
  };
  for (const Dataset& dataset : datasets) {
    for (const auto& [program, ending] : dataset.stops) {
      // Messages open with the program's bare name, so the directory is cut off; without a slash,
      // npos + 1 is 0 and the whole string stays.
      const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
      expectFaultChangesNothing({std::string(dataset.what) + ", " + name,
                                 program,
                                 {},
                                 [&](const ScratchDir& dir) {
                                   dir.write("set.txt", dataset.text);
                                   dir.write("rundm.ini", "set.txt");
                                   dir.write("k", dataset.k);
                                   // Makes a truncated or replaced result show up as a change.
                                   dir.write("set.txt.ret", "an earlier result\n");
                                 },
                                 2,
                                 name + ": " + ending});
    }
  }
}

}  // namespace
