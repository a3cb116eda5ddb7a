#include "AgreementMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BestMatching.h"

namespace {

double pairsIn(double weight) {
  return weight * (weight - 1) / 2;
}

uint32_t countWithWeight(const std::vector<double>& sums) {
  uint32_t count = 0;
  for (const double sum : sums) count += sum > 0 ? 1 : 0;
  return count;
}

// The value both measures take when one side, or both, has at most one cluster with
// weight, or there is no weight at all; a negative number when the formulas apply.
double trivialCaseValue(const ContingencyTable& table) {
  if (!(table.total() > 0)) return 0;
  const uint32_t realClusters = countWithWeight(table.rowSums());
  const uint32_t comparedClusters = countWithWeight(table.columnSums());
  if (realClusters <= 1 && comparedClusters <= 1) return 1;
  if (realClusters <= 1 || comparedClusters <= 1) return 0;
  return -1;
}

// Every row and every column with weight has exactly one cell with weight.
bool sameUpToNames(const ContingencyTable& table) {
  std::vector<uint32_t> inRow(table.getRowCount(), 0);
  std::vector<uint32_t> inColumn(table.getColumnCount(), 0);
  for (const ContingencyTable::Cell& cell : table.cells()) {
    if (cell.weight > 0) {
      if (++inRow[cell.row] > 1 || ++inColumn[cell.column] > 1) return false;
    }
  }
  return true;
}

double entropyOf(const std::vector<double>& sums, double total) {
  double entropy = 0;
  for (const double sum : sums) {
    if (sum > 0) entropy -= sum / total * std::log(sum / total);
  }
  return entropy;
}

}  // namespace

AgreementMeasures AgreementMeasures::of(const ContingencyTable& samples,
                                        const ContingencyTable& objects) {
  AgreementMeasures measures;
  measures.bestMatch = bestMatchShare(samples);
  measures.adjustedRand = adjustedRandIndex(objects);
  measures.normalisedMutualInformation = normalisedMutualInformationOf(objects);
  return measures;
}

// Rounding can take the quotient a little beyond 1 when everything matched.
double AgreementMeasures::bestMatchShare(const ContingencyTable& table) {
  const double total = table.total();
  if (!(total > 0)) return 0;
  return std::min(BestMatching(table).getWeight() / total, 1.0);
}

// (index - expected) / (maximum - expected) over pairs of weight: index the pairs within
// cells, expected its value for independent clusterings with the same cluster weights,
// maximum the mean of the pairs within rows and within columns.
double AgreementMeasures::adjustedRandIndex(const ContingencyTable& table) {
  const double trivial = trivialCaseValue(table);
  if (trivial >= 0) return trivial;
  double index = 0;
  for (const ContingencyTable::Cell& cell : table.cells()) index += pairsIn(cell.weight);
  double rowPairs = 0;
  for (const double sum : table.rowSums()) rowPairs += pairsIn(sum);
  double columnPairs = 0;
  for (const double sum : table.columnSums()) columnPairs += pairsIn(sum);
  const double allPairs = pairsIn(table.total());
  if (allPairs == 0) return sameUpToNames(table) ? 1 : 0;
  const double expected = rowPairs * columnPairs / allPairs;
  const double maximum = (rowPairs + columnPairs) / 2;
  if (maximum - expected == 0) return sameUpToNames(table) ? 1 : 0;
  return (index - expected) / (maximum - expected);
}

// Rounding can leave the mutual information of independent clusterings a little below 0,
// which it never is, and that of identical ones a little above the mean entropy; it is
// kept within [0, 1] then.
double AgreementMeasures::normalisedMutualInformationOf(const ContingencyTable& table) {
  const double trivial = trivialCaseValue(table);
  if (trivial >= 0) return trivial;
  const double total = table.total();
  const std::vector<double> rowSums = table.rowSums();
  const std::vector<double> columnSums = table.columnSums();
  double information = 0;
  for (const ContingencyTable::Cell& cell : table.cells()) {
    // Both shares are at most 1, so that no product of weights can overflow.
    if (cell.weight > 0) {
      information +=
          cell.weight / total *
          std::log((cell.weight / rowSums[cell.row]) / (columnSums[cell.column] / total));
    }
  }
  if (information < 0) information = 0;
  const double meanEntropy = (entropyOf(rowSums, total) + entropyOf(columnSums, total)) / 2;
  if (meanEntropy == 0) return sameUpToNames(table) ? 1 : 0;
  return std::min(information / meanEntropy, 1.0);
}
