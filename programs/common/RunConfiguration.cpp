#include "RunConfiguration.h"

#include "Failure.h"
#include "TextReader.h"

namespace {
const char* const namesFile = "rundm.ini";
const char* const clusterCountFile = "k";
}  // namespace

std::vector<std::string> readDatasetNames(size_t wanted) {
  TextReader in(namesFile, Failure::cannotOpen);
  std::vector<std::string> names;
  while (names.size() < wanted && !in.atEnd()) {
    names.emplace_back(in.readName("dataset name"));
  }
  return names;
}

uint32_t readClusterCount() {
  TextReader in(clusterCountFile, Failure::badInput);
  const uint32_t count = in.readUnsigned("number of clusters");
  if (count == 0) in.failAtLastItem("the number of clusters must be at least 1");
  return count;
}
