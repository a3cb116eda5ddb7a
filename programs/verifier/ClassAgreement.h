#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AgreementMeasures.h"

// The true classes of a dataset's objects, in object order, as numbers: each distinct
// class name gets the next number in order of first appearance.
struct TrueClasses {
  std::vector<uint32_t> classOfObject;
  uint32_t classCount = 0;

  static TrueClasses of(const std::vector<std::string>& names);
};

// How closely the clustering of a result file agrees with the true classes, by the
// measures of kestrum --measures with the classes in the place of the real clustering:
// the objects labelled by their majority cluster for ARI and NMI, the sample probability
// matched to the classes over the compared probability for best match. The file must list
// as many objects as there are classes entries; any fault of it is a Failure (status 2).
AgreementMeasures agreementWithClasses(const std::string& resultFile, const TrueClasses& classes);
