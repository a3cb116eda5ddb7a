#pragma once

#include <string>
#include <vector>

// A file a program reads or writes, with its part in the run for messages ("the dataset").
struct NamedFile {
  std::string name;
  std::string role;
};

// Refuses a run in which an output leads to one of the inputs (the same name, a symbolic
// or a hard link, or a name that the writing of an earlier output creates), before any
// output is opened: a Failure with status 2, "the result file would overwrite the dataset:
// a.txt.ret is a.txt". Entries with an empty name are not part of the run and are skipped.
void requireOutputsDistinct(const std::vector<NamedFile>& inputs,
                            const std::vector<NamedFile>& outputs);
