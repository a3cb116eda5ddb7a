#include "ResultNames.h"

#include "Failure.h"
#include "TextReader.h"

ResultNames ResultNames::readRunList(const std::string& runListName) {
  TextReader in(runListName, Failure::badInput);
  ResultNames names;
  std::string* const targets[] = {&names.test, &names.real, &names.rand};
  const char* const roles[] = {"test", "real", "rand"};
  for (int given = 0; given < 3; ++given) {
    if (in.atEnd()) {
      throw Failure(Failure::badInput,
                    std::string("no ") + roles[given] + " result file: " + runListName + " names " +
                        std::to_string(given) + " of the three result files",
                    in.locate(in.offset()));
    }
    *targets[given] = in.readWord("result file name");
    // The file would be opened by the name cut at the NUL: another file than the one named.
    if (targets[given]->find('\0') != std::string::npos) {
      in.failAtLastItem(std::string("the ") + roles[given] + " result file name holds a NUL byte");
    }
  }
  return names;
}
