/*
 * Opens the file once to prove it can be written and truncates it only when a result is ready.
 */
#include "ResultFile.h"

#include <cerrno>
#include <cstring>

#include "Failure.h"

ResultFile::ResultFile(std::string fileName) : name(std::move(fileName)) {
  // Appending creates a missing file without truncating an existing one.
  stream.open(name, std::ios::app);
  if (!stream) fail("cannot create the result file");
}

ResultFile::~ResultFile() = default;

void ResultFile::write(const std::function<void(std::ostream&)>& writer) {
  // Opening a stream that is already open fails, so the appending one is closed first.
  stream.close();
  // Cleared so that fail does not add the reason of some earlier, unrelated error.
  errno = 0;
  stream.open(name, std::ios::trunc);
  if (!stream) fail("cannot create the result file");
  writer(stream);
  stream.flush();
  if (!stream) fail("cannot write the result file");
  stream.close();
  if (!stream) fail("cannot write the result file");
}

void ResultFile::fail(const char* what) const {
  std::string problem = what;
  if (errno != 0) problem += std::string(": ") + std::strerror(errno);
  throw Failure(Failure::cannotWrite, problem, name);
}
