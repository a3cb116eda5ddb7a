// Fuzzes the verifier's reading of a run list and three result files, through the same
// sequence as kestrum: the run list, then the ratios, then the ratios with the agreement
// measures. Any outcome may be a Failure; a ratio or measure that is reported must be
// finite, the ratios must not depend on whether the measures were asked for, and the
// best-match share, the adjusted Rand index and the normalised mutual information lie in
// their ranges.
//
// Input: four parts separated by '|': the run list runv.ini, then the files test.ret,
// real.ret and rand.ret. Missing parts leave their files out.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Accuracy.h"
#include "Failure.h"
#include "FuzzDirectory.h"
#include "ResultNames.h"

namespace {

[[noreturn]] void fail(const char* what, double a, double b) {
  std::fprintf(stderr, "%s: %.17g %.17g\n", what, a, b);
  std::abort();
}

void checkAgreement(const AgreementMeasures& measures, double ratio) {
  if (!std::isfinite(measures.bestMatch) || !std::isfinite(measures.adjustedRand) ||
      !std::isfinite(measures.normalisedMutualInformation)) {
    fail("a measure that is not finite was reported", measures.bestMatch, measures.adjustedRand);
  }
  // A share of the compared probability, and an index of object labels.
  if (measures.bestMatch < 0 || measures.bestMatch > 1) {
    fail("a best-match share outside [0, 1]", measures.bestMatch, ratio);
  }
  if (measures.adjustedRand < -1 || measures.adjustedRand > 1 + 1e-9) {
    fail("an ARI outside [-1, 1]", measures.adjustedRand, 0);
  }
  const double information = measures.normalisedMutualInformation;
  if (information < 0 || information > 1 + 1e-9) fail("an NMI outside [0, 1]", information, 0);
}

// With the measures, the same files give the same ratios bit for bit, or a Failure that
// the measures alone raise.
void checkWithMeasures(const ResultNames& names, const AccuracyRatios& plain) {
  try {
    const AccuracyRatios measured = measureAccuracy(names, true);
    if (measured.test != plain.test || measured.rand != plain.rand) {
      fail("the ratios change with the measures", measured.test, plain.test);
    }
    checkAgreement(*measured.testAgreement, measured.test);
    checkAgreement(*measured.randAgreement, measured.rand);
  } catch (const Failure& failure) {
    if (failure.getStatus() != Failure::badInput) {
      std::fprintf(stderr, "verifier failure with status %d: %s\n", failure.getStatus(),
                   failure.what());
      std::abort();
    }
  }
}

constexpr size_t largestInput = 8192;
const char* const fileNames[] = {"runv.ini", "test.ret", "real.ret", "rand.ret"};

FuzzDirectory& workingDirectory() {
  static FuzzDirectory directory;
  return directory;
}

// Reading stays inside the working directory: a run list may name any path, and opening
// some devices has effects of its own.
bool namesStayInside(const ResultNames& names) {
  for (const std::string* name : {&names.test, &names.real, &names.rand}) {
    if (name->find('/') != std::string::npos || name->starts_with("..")) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  workingDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > largestInput) return -1;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  bool partsLeft = true;
  for (const char* name : fileNames) {
    if (!partsLeft) {
      workingDirectory().remove(name);
      continue;
    }
    const size_t end = rest.find('|');
    workingDirectory().write(name, std::string(rest.substr(0, end)));
    partsLeft = end != std::string_view::npos;
    if (partsLeft) rest.remove_prefix(end + 1);
  }
  try {
    const ResultNames names = ResultNames::readRunList();
    if (!namesStayInside(names)) return -1;
    const AccuracyRatios ratios = measureAccuracy(names);
    if (!std::isfinite(ratios.test) || !std::isfinite(ratios.rand)) {
      std::fprintf(stderr, "a ratio that is not finite was reported: %g %g\n", ratios.test,
                   ratios.rand);
      std::abort();
    }
    checkWithMeasures(names, ratios);
  } catch (const Failure& failure) {
    if (failure.getStatus() != Failure::badInput) {
      std::fprintf(stderr, "verifier failure with status %d: %s\n", failure.getStatus(),
                   failure.what());
      std::abort();
    }
  }
  return 0;
}
