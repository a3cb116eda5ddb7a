#include "ProcessWrapper.h"

#include <csignal>
#include <iostream>

#include "Failure.h"

int runReportingFailures(const char* program, const std::function<int()>& body) {
  // A write beyond the file size limit would end the process by a signal, without a
  // message and before a spill file could give way; ignored, it fails like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const int status = body();
    // The console lines are output like any file: lost ones must not end in success.
    if (!std::cout.flush()) {
      throw Failure(Failure::cannotWrite, "cannot write the standard output", "");
    }
    return status;
  } catch (const Failure& failure) {
    std::cout.flush();
    std::cerr << program << ": " << failure.what() << std::endl;
    return failure.status();
  }
}
