#include "ThreadTeam.h"

#include <chrono>

#include "AvailableCores.h"

namespace {
// How long a thread looks for the next piece of work before it sleeps: passes follow one
// another within microseconds, and waking a sleeping thread can take far longer on a busy
// machine. At the end of a pass the threads that found no more work wait only for those
// finishing the last blocks and sums; beyond this, sleeping leaves the core to others,
// which on a shared machine is what the threads with work need (a longer spin, 1 or 5 ms,
// made variant A 7 and 55 % slower there).
constexpr auto spinTime = std::chrono::microseconds(250);

template <class Ready>
bool spinUntil(const Ready& ready) {
  const auto until = std::chrono::steady_clock::now() + spinTime;
  for (uint32_t round = 0;; ++round) {
    if (ready()) return true;
    if ((round & 63) == 0 && std::chrono::steady_clock::now() > until) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}
}  // namespace

ThreadTeam::ThreadTeam(uint32_t size) {
  for (uint32_t t = 1; t < size; ++t) workers.emplace_back([this, t] { work(t); });
}

ThreadTeam::~ThreadTeam() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    generation.fetch_add(1);
  }
  wake.notify_all();
  for (std::thread& worker : workers) worker.join();
}

uint32_t ThreadTeam::availableCores() {
  return ::availableCores();
}

void ThreadTeam::keep(std::exception_ptr failure) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!firstFailure) firstFailure = failure;
}

void ThreadTeam::run(const std::function<void(uint32_t)>& task) {
  if (workers.empty()) {
    task(0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    current = &task;
    firstFailure = nullptr;
    open = true;
    joined = 0;
    finished.store(0);
    generation.fetch_add(1);
  }
  wake.notify_all();
  try {
    task(0);
  } catch (...) {
    keep(std::current_exception());
  }
  // The caller's share ends when no work is left to claim: a thread that has not joined
  // by now has nothing to do and is not waited for.
  uint32_t participants;
  {
    std::lock_guard<std::mutex> lock(mutex);
    open = false;
    participants = joined;
  }
  if (!spinUntil([&] { return finished.load() == participants; })) {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return finished.load() == participants; });
  }
  std::lock_guard<std::mutex> lock(mutex);
  current = nullptr;
  if (firstFailure) std::rethrow_exception(firstFailure);
}

void ThreadTeam::work(uint32_t index) {
  uint64_t seen = 0;
  for (;;) {
    if (!spinUntil([&] { return generation.load() != seen; })) {
      std::unique_lock<std::mutex> lock(mutex);
      wake.wait(lock, [&] { return generation.load() != seen; });
    }
    const std::function<void(uint32_t)>* task = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stopping) return;
      seen = generation.load();
      if (!open) continue;
      ++joined;
      task = current;
    }
    try {
      (*task)(index);
    } catch (...) {
      keep(std::current_exception());
    }
    std::lock_guard<std::mutex> lock(mutex);
    finished.fetch_add(1);
    // The caller may be asleep; under the lock the wake-up cannot fall between its test
    // and its wait.
    done.notify_one();
  }
}
