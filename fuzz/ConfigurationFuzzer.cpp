// Fuzzes the readers of the clustering programs' configuration files, rundm.ini and k, in
// the working directory. Any outcome may be a Failure; what is read must be what the
// readers promise: at most the wanted number of names, each a non-empty word without a NUL
// byte, and a K of at least 1.
//
// Input: the content of rundm.ini, then '|' and the content of k; without a '|' there is
// no k.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Failure.h"
#include "FuzzDirectory.h"
#include "RunConfiguration.h"

namespace {

constexpr size_t largestInput = 4096;

FuzzDirectory& workingDirectory() {
  static FuzzDirectory directory;
  return directory;
}

[[noreturn]] void reportBrokenPromise(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

bool isWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void checkNames(size_t wanted) {
  try {
    const std::vector<std::string> names = readDatasetNames(wanted, "fuzz_configuration");
    if (names.size() > wanted) reportBrokenPromise("more names than wanted");
    for (const std::string& name : names) {
      if (name.empty()) reportBrokenPromise("an empty dataset name");
      for (const char c : name) {
        if (isWhitespace(c)) reportBrokenPromise("whitespace in the dataset name '" + name + "'");
        if (c == '\0') reportBrokenPromise("a NUL byte in a dataset name");
      }
    }
  } catch (const Failure& failure) {
    if (failure.getStatus() != Failure::cannotOpen && failure.getStatus() != Failure::badInput) {
      reportBrokenPromise(std::string("unexpected failure: ") + failure.what());
    }
  }
}

void checkClusterCount() {
  try {
    if (readClusterCount(nullptr) == 0) reportBrokenPromise("K = 0 accepted");
  } catch (const Failure& failure) {
    if (failure.getStatus() != Failure::badInput) {
      reportBrokenPromise(std::string("unexpected failure: ") + failure.what());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  workingDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > largestInput) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t separator = input.find('|');
  workingDirectory().write("rundm.ini", std::string(input.substr(0, separator)));
  if (separator == std::string_view::npos) {
    workingDirectory().remove("k");
  } else {
    workingDirectory().write("k", std::string(input.substr(separator + 1)));
  }
  checkNames(1);
  checkNames(3);
  checkClusterCount();
  return 0;
}
