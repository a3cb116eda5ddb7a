#pragma once

#include <string>
#include <vector>

// The run list runv.ini: one result file name per line, in the order data, real, rand.
// It is emptied when the batch starts and gains each name as soon as that result file's
// output has been created, so that it always names the result files created so far. Each
// change replaces the whole file at once (OutputFile), so a reader never sees half a list.
// A run list that cannot be created or written is a Failure with status 3.
class RunList {
 public:
  RunList();

  void add(const std::string& resultName);

 private:
  void write() const;

  std::vector<std::string> names;
};
