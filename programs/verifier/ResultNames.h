#pragma once

#include <string>

// The three result files the run list runv.ini names, by position: test, real, rand.
// Names are its first three whitespace-separated words, on one line or several; later
// words are ignored. A run list that cannot be opened, names fewer than three files or
// holds a name with a NUL byte is a Failure with status 2.
class ResultNames {
 public:
  static ResultNames readRunList(const std::string& runListName = "runv.ini");

  std::string test;
  std::string real;
  std::string rand;
};
