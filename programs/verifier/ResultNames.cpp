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
    *targets[given] = in.readName("result file name");
  }
  return names;
}
