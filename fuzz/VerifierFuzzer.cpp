// Fuzzes the verifier's reading of a run list and three result files, through the same
// sequence as kestrum: the run list, then the ratios. Any outcome may be a Failure; a
// ratio that is reported must be finite.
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
  } catch (const Failure& failure) {
    if (failure.status() != Failure::badInput) {
      std::fprintf(stderr, "verifier failure with status %d: %s\n", failure.status(),
                   failure.what());
      std::abort();
    }
  }
  return 0;
}
