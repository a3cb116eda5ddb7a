/*
 * Formats one line per pass and either ends it with a newline or redraws it over the last one,
 * whose length is kept between calls.
 */
#include "PassProgress.h"

#include <cstdio>
#include <ostream>

PassProgress::PassProgress(std::ostream& out, std::string program, bool terminal)
    : out(out),
      program(std::move(program)),
      start(std::chrono::steady_clock::now()),
      terminal(terminal) {}

void PassProgress::show(uint32_t pass, uint32_t moved) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  char text[160];
  std::snprintf(text, sizeof text, "%s: pass %u, %.1f s, %u centroid%s moved", program.c_str(),
                pass, elapsed.count(), moved, moved == 1 ? "" : "s");
  std::string line = text;
  if (!terminal) {
    out << line << '\n' << std::flush;
    return;
  }
  const size_t length = line.size();
  // After 40 characters, a line of 38 gets two blanks; the length kept is 38.
  if (length < shownLength) line.append(shownLength - length, ' ');
  shownLength = length;
  out << '\r' << line << std::flush;
}

void PassProgress::finish() {
  // Still zero without a terminal, so no empty line is added.
  if (shownLength == 0) return;
  out << '\n' << std::flush;
  shownLength = 0;
}
