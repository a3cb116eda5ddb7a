/*
 * Reads the dataset names and the cluster count from the working directory. Each reader tests for
 * a missing file first, so that its message can tell the user what to give instead, and leaves
 * other opening errors to TextReader.
 */
#include "RunConfiguration.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "Failure.h"
#include "TextReader.h"

namespace {
const char* const namesFile = "rundm.ini";
const char* const clusterCountFile = "k";
// lstat looks at a link itself, so a dangling link is not missing here and goes on to the
// TextReader, as does a file hidden by a permission error.
bool isMissing(const char* file) {
  struct stat status;
  return ::lstat(file, &status) != 0 && errno == ENOENT;
}

std::string workingDirectory() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  // Already inside the report of another failure, so a failed lookup gives a general phrase rather
  // than an exception.
  return error ? std::string("the working directory") : directory.string();
}

}  // namespace

std::vector<std::string> readDatasetNames(size_t wanted, const char* program) {
  if (isMissing(namesFile)) {
    const std::string given = wanted == 1 ? "no DATASET given and no rundm.ini"
                                          : "no rundm.ini naming the data, real and rand datasets";
    throw Failure(Failure::cannotOpen, given + " in " + workingDirectory(),
                  std::string("try '") + program + " --help'");
  }
  TextReader in(namesFile, Failure::cannotOpen);
  std::vector<std::string> names;
  // A short file ends the loop early: one name where three are wanted returns one, so the caller
  // has to check the size.
  while (names.size() < wanted && !in.atEnd()) {
    names.emplace_back(in.readName("dataset name"));
  }
  return names;
}

uint32_t readClusterCount(const char* option) {
  if (isMissing(clusterCountFile)) {
    const std::string given = option != nullptr ? std::string("no ") + option + " and no file k"
                                                : std::string("no file k");
    throw Failure(Failure::badInput, given + " in " + workingDirectory(), clusterCountFile);
  }
  TextReader in(clusterCountFile, Failure::badInput);
  const uint32_t count = in.readUnsigned("number of clusters");
  if (count == 0) in.failAtLastItem("the number of clusters must be at least 1");
  return count;
}
