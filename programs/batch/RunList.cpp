#include "RunList.h"

#include <cerrno>
#include <cstring>

#include "Failure.h"

namespace {
const char* const runListName = "runv.ini";
}

RunList::RunList() {
  errno = 0;
  iniout.open(runListName, std::ios::trunc);
  if (!iniout) fail("cannot create the run list");
}

RunList::~RunList() = default;

void RunList::add(const std::string& resultName) {
  iniout << resultName << std::endl;
  if (!iniout) fail("cannot write the run list");
}

void RunList::close() {
  iniout.close();
  if (!iniout) fail("cannot write the run list");
}

void RunList::fail(const char* what) const {
  std::string problem = what;
  if (errno != 0) problem += std::string(": ") + std::strerror(errno);
  throw Failure(Failure::cannotWrite, problem, runListName);
}
