/*
 * Scores a result file against known classes by presenting the classes as a reference clustering,
 * so the reader and measures made for two result files serve unchanged. Class names become
 * numbers, the numbers a RealAssignment, and one pass over the file fills two tables for
 * AgreementMeasures. The reader moves forward only, so header, cluster section and objects must be
 * read in that order.
 */
#include "ClassAgreement.h"

#include <map>

#include "ContingencyTable.h"
#include "Failure.h"
#include "LabelMap.h"
#include "RealAssignment.h"
#include "ResultReader.h"

TrueClasses TrueClasses::of(const std::vector<std::string>& names) {
  TrueClasses classes;
  std::map<std::string, uint32_t> numbers;
  for (const std::string& name : names) {
    // A repeated name keeps its first number, as emplace leaves an existing entry alone: b, a, b
    // gives 0, 1, 0.
    const auto [entry, added] = numbers.emplace(name, classes.classCount);
    if (added) ++classes.classCount;
    classes.classOfObject.push_back(entry->second);
  }
  return classes;
}

namespace {

// The classes as a reference clustering whose labels are the class numbers: a label map
// of one coordinate ranks centroids 0, 1, 2, ... as themselves.
RealAssignment referenceOf(const TrueClasses& classes, const std::string& fileName) {
  LabelMap labels(1, classes.classCount);
  for (uint32_t c = 0; c < classes.classCount; ++c) {
    const double centroid = c;
    labels.addCentroid(&centroid);
  }
  // Must come before the first addObject, which looks its label up at once.
  labels.rankCentroids();
  RealAssignment reference(std::move(labels), fileName);
  reference.reserve(static_cast<uint32_t>(classes.classOfObject.size()));
  for (const uint32_t c : classes.classOfObject) reference.addObject(c, 1.0);
  return reference;
}

}  // namespace

AgreementMeasures agreementWithClasses(const std::string& resultFile, const TrueClasses& classes) {
  const RealAssignment reference = referenceOf(classes, "the true classes");
  ResultReader compared(resultFile);
  compared.readHeader();
  // Stricter than matchedMass, which refuses only a file with more objects than the reference.
  if (compared.getObjectCount() != reference.getObjectCount()) {
    throw Failure(Failure::badInput,
                  "the result file has " + std::to_string(compared.getObjectCount()) +
                      " objects, the true classes " + std::to_string(reference.getObjectCount()),
                  resultFile);
  }
  const LabelMap labels = compared.readClusterSection();
  ContingencyTable samples(classes.classCount, labels.getClusterCount());
  // The extra column takes objects without samples, for which majorityCluster returns the cluster
  // count: with 3 clusters, column 3.
  ContingencyTable byObject(classes.classCount, labels.getClusterCount() + 1);
  // The returned sum is ignored: it pairs clusters by equal label, and a centroid's rank has no
  // relation to a class number.
  compared.matchedMass(labels, reference, &samples, &byObject);
  return AgreementMeasures::of(samples, byObject);
}
