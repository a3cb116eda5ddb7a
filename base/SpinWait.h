#pragma once

#include <chrono>
#include <cstdint>

// Looks for `ready()` for at most `spinTime`, pausing the core between looks; true once it
// holds, false when the time is up and the caller should sleep on what it waits for. Work
// that follows other work within microseconds is found at once this way, where waking a
// thread that sleeps can take far longer on a busy machine; spinning for long takes a core
// from a thread that has work there.
template <class Ready>
bool spinUntil(const Ready& ready, std::chrono::microseconds spinTime) {
  const auto until = std::chrono::steady_clock::now() + spinTime;
  for (uint32_t round = 0;; ++round) {
    if (ready()) return true;
    if ((round & 63) == 0 && std::chrono::steady_clock::now() > until) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}
