/*
 * Checks a run's output names and creates output directories. Each output is compared with the
 * dataset and with the outputs before it, by file identity rather than spelling, and the first
 * clash ends the check with a Failure.
 */
#include "OutputPaths.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "CommandLine.h"
#include "Failure.h"
#include "FileIdentity.h"
#include "MessageText.h"

namespace {

// Two names of one file, whether or not it exists yet (FileIdentity).
bool sameFile(const std::string& a, const std::string& b) {
  return FileIdentity(a).sameFile(FileIdentity(b));
}

// A device (/dev/null, a terminal) is written where it is and never replaced, so two
// outputs may share one.
bool isCharacterDevice(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

[[noreturn]] void refuse(const NamedOutput& output, const std::string& expected) {
  throw Failure(Failure::badInput,
                "expected " + expected + ", found '" + printableText(output.path) + "'",
                output.option);
}

}  // namespace

void checkOutputPaths(std::span<const NamedOutput> outputs, const std::string& dataset) {
  for (size_t i = 0; i < outputs.size(); ++i) {
    const NamedOutput& output = outputs[i];
    std::error_code error;
    // With an error_code a failed lookup does not throw: the path counts as no directory and goes
    // on to the next checks.
    if (std::filesystem::is_directory(output.path, error)) {
      refuse(output, "the name of a file to write, not of a directory");
    }
    // Devices get no exception here, unlike between two outputs.
    if (sameFile(output.path, dataset)) refuse(output, "a file other than the dataset");
    // Looking only at earlier outputs tests each pair once and blames the later option: output 2
    // is held against 0 and 1.
    for (size_t j = 0; j < i; ++j) {
      if (sameFile(output.path, outputs[j].path) && !isCharacterDevice(output.path)) {
        refuse(output, "a file other than that of " + outputs[j].option);
      }
    }
  }
}

void createOutputDirectory(const std::string& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error || !std::filesystem::is_directory(directory)) {
    throw Failure(Failure::cannotWrite,
                  "cannot create the output directory" + (error ? ": " + error.message() : ""),
                  directory);
  }
}
