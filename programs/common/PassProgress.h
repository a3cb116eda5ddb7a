#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

// The progress of a run as one line on standard error, rewritten after every pass:
// "ravlek: pass 12, 3.4 s, 5 centroids moved". Each pass returns to the line's start and
// blanks what the longer line before left over; finish() ends the line, so that what is
// written next starts on a line of its own. Into a file or a pipe (`terminal` false), where
// a returned line would only pile up, every pass gets a line of its own.
class PassProgress {
 public:
  PassProgress(std::ostream& out, std::string program, bool terminal = true);

  void show(uint32_t pass, uint32_t moved);
  void finish();

 private:
  std::ostream& out;
  std::string program;
  std::chrono::steady_clock::time_point start;
  size_t shownLength = 0;
  bool terminal;
};
