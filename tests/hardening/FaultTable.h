#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "RunProgram.h"
#include "ScratchDir.h"

// One row of a fault table: a program run in a scratch directory that `setup` fills, and
// the status and the whole of standard error it must end with (standard output is not
// compared: a single run prints its time before it writes its result). Every file the directory
// holds must have its bytes from before the run afterwards, except the ones `written`
// names with what they must hold; no temporary file may be left behind.
struct FaultCase {
  std::string what;
  const char* program;
  std::vector<std::string> arguments;
  std::function<void(const ScratchDir&)> setup;
  int status;
  std::string message;
  std::vector<std::pair<std::string, std::string>> written = {};
  RunOptions options = {};
};

void expectFaultChangesNothing(const FaultCase& fault);
