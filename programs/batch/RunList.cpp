/*
 * Keeps the result names in memory and rewrites the whole list file from them at construction and
 * after each add.
 */
#include "RunList.h"

#include "OutputFile.h"

namespace {
const char* const runListName = "runv.ini";
}

RunList::RunList() {
  write();
}

void RunList::add(const std::string& resultName) {
  names.push_back(resultName);
  write();
}

void RunList::write() const {
  OutputFile file(runListName, "the run list");
  for (const std::string& name : names) {
    file.put(name);
    file.put('\n');
  }
  file.close();
}
