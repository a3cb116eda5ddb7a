#include "ProcessWrapper.h"

#include <csignal>
#include <iostream>
#include <new>
#include <stdexcept>

#include "Failure.h"
#include "MessageText.h"
#include "OutputFile.h"

namespace {

int report(const char* program, const Failure& failure) {
  std::cout.flush();
  std::cerr << program << ": " << printableText(failure.what()) << std::endl;
  return failure.getStatus();
}

}  // namespace

int runReportingFailures(const char* program, const std::function<int()>& body) {
  // A write beyond the file size limit would end the process by a signal, without a
  // message and before a spill file could give way; ignored, it fails like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before any output is made, so that no signal finds a temporary file the handler does
  // not know.
  OutputFile::installSignalHandlers();
  try {
    const int status = body();
    // The console lines are output like any file: lost ones must not end in success.
    if (!std::cout.flush()) {
      throw Failure(Failure::cannotWrite, "cannot write the standard output", "");
    }
    return status;
  } catch (const Failure& failure) {
    return report(program, failure);
  } catch (const std::bad_alloc&) {
    // Where the size is known, the code that asked for it says so in a Failure; this is
    // every other allocation. The unwinding has given the memory back and removed the
    // temporary files of unfinished outputs.
    return report(program, Failure(Failure::badInput, "not enough memory", ""));
  } catch (const std::length_error&) {
    return report(program, Failure(Failure::badInput, "not enough memory", ""));
  }
}
