#pragma once

#include <span>
#include <string>

// An output file named on the command line, with the option that named it.
struct NamedOutput {
  std::string option;  // as the messages name it: "-o", "--labels"
  std::string path;
};

// Refuses, before any file is opened, output paths that could only end badly: an existing
// directory, the dataset itself (a run would overwrite its own input) or the file another
// output names (one would replace the other). Each is a Failure with status 2 naming the
// option and the path. Whether a file can be created is left to its writer (status 3).
void checkOutputPaths(std::span<const NamedOutput> outputs, const std::string& dataset);

// Creates the directory of a program's outputs and its parents where missing; one that
// cannot be created is a Failure with status 3.
void createOutputDirectory(const std::string& directory);
