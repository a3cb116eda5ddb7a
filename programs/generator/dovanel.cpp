// Stand-in for the sample-data generator: it touches its input file, prints the number
// of attributes it would generate and waits for one key. Its only options are --help and
// --version; without arguments it does just what it always did.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "CommandLine.h"
#include "ProcessWrapper.h"

namespace {

const ProgramSpec programSpec{
    "dovanel",
    "",
    "Stand-in for the sample-data generator: opens and closes iris.arff in the working\n"
    "directory (which need not exist), prints 4 and waits for one character on standard\n"
    "input.\n",
    0,
    {}};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    bool answered = false;
    const int status = runReportingFailures(programSpec.name, [&] {
      answered = CommandLine(programSpec, argc, argv).answeredHelpOrVersion(std::cout);
      return 0;
    });
    if (status != 0 || answered) return status;
  }
  // Without O_NONBLOCK a FIFO named iris.arff would hold the open until a writer came.
  const int input = ::open("iris.arff", O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (input >= 0) ::close(input);
  std::cout << 4u << std::endl;
  std::getchar();
  return 0;
}
