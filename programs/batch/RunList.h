#pragma once

#include <fstream>
#include <string>

// The run list runv.ini: one result file name per line, in the order data, real, rand.
// It is emptied when the batch starts and gains each name as soon as that result file
// has been created, so that it always names the result files created so far. A run list
// that cannot be created or written is a Failure with status 3.
class RunList {
 public:
  RunList();
  virtual ~RunList();

  void add(const std::string& resultName);
  void close();

 private:
  [[noreturn]] void fail(const char* what) const;

  std::ofstream iniout;
};
