#include "ThreadTeam.h"

#include <algorithm>
#include <chrono>

#include "SpinWait.h"

namespace {
// How long a thread looks for the next piece of work before it sleeps: passes follow one
// another within microseconds, and waking a sleeping thread can take far longer on a busy
// machine. At the end of a pass the threads that found no more work wait only for those
// finishing the last blocks and sums; beyond this, sleeping leaves the core to others,
// which on a shared machine is what the threads with work need (a longer spin, 1 or 5 ms,
// made variant A 7 and 55 % slower there).
constexpr auto spinTime = std::chrono::microseconds(250);
}  // namespace

ThreadTeam::ThreadTeam(uint32_t size) : size(size > 0 ? size : 1) {}

// Only between pieces of work, so that no offer is open while a thread starts.
void ThreadTeam::startWorkers(uint32_t count) {
  if (startRefused) return;
  try {
    workers.reserve(count);
    const uint32_t generation = generationOf(offer.load());
    while (workers.size() < count) {
      workers.emplace_back([this, generation] { work(generation); });
    }
  } catch (const std::exception&) {
    // A machine that starts no more threads: the ones started share the work (a task
    // claims it from shared counters), and the caller alone would do all of it.
    startRefused = true;
  }
}

ThreadTeam::~ThreadTeam() {
  stopping.store(true);
  // A new generation, closed at once: every thread wakes, sees the stop and leaves.
  offer.store((uint64_t{generationOf(offer.load()) + 1u} << 32) | closedBit);
  offer.notify_all();
  for (std::thread& worker : workers) worker.join();
}

void ThreadTeam::keep(std::exception_ptr failure) {
  std::lock_guard<std::mutex> lock(failureMutex);
  if (!firstFailure) firstFailure = failure;
}

void ThreadTeam::run(uint32_t threads, const std::function<void(uint32_t)>& task) {
  const uint32_t helpers = std::min(std::max(threads, 1u), size) - 1;
  startWorkers(helpers);
  if (helpers == 0 || workers.empty()) {
    task(0);
    return;
  }
  // Every thread that joined the last offer has finished it, so nothing reads these now.
  current = &task;
  firstFailure = nullptr;
  finished.store(0, std::memory_order_relaxed);
  joinLimit.store(helpers, std::memory_order_relaxed);
  // Release: a thread that joins sees the task and the counts above.
  offer.store(uint64_t{generationOf(offer.load(std::memory_order_relaxed)) + 1u} << 32,
              std::memory_order_release);
  offer.notify_all();
  try {
    task(0);
  } catch (...) {
    keep(std::current_exception());
  }
  // The caller's share ends when no work is left to claim: a thread that has not joined
  // by now has nothing to do and is not waited for.
  const uint32_t participants = joinedOf(offer.fetch_or(closedBit, std::memory_order_acq_rel));
  const auto allFinished = [&] { return finished.load(std::memory_order_acquire) == participants; };
  if (!spinUntil(allFinished, spinTime)) {
    for (uint32_t seen; (seen = finished.load(std::memory_order_acquire)) != participants;)
      finished.wait(seen, std::memory_order_acquire);
  }
  current = nullptr;
  if (firstFailure) std::rethrow_exception(firstFailure);
}

uint64_t ThreadTeam::awaitNewOffer(uint32_t seen) const {
  uint64_t now = offer.load(std::memory_order_acquire);
  const auto isNew = [&] {
    now = offer.load(std::memory_order_acquire);
    return generationOf(now) != seen;
  };
  if (spinUntil(isNew, spinTime)) return now;
  // Woken by a new offer, or now and then for nothing: look again.
  while (generationOf(now) == seen) {
    offer.wait(now, std::memory_order_acquire);
    now = offer.load(std::memory_order_acquire);
  }
  return now;
}

void ThreadTeam::work(uint32_t seenGeneration) {
  uint32_t seen = seenGeneration;
  for (;;) {
    uint64_t now = awaitNewOffer(seen);
    if (stopping.load()) return;
    seen = generationOf(now);
    // Joins the offer it saw while it is open and short of its threads, taking the next
    // index; one that closed, was followed by a newer one meanwhile, or has its threads,
    // is left alone. The limit read after the offer is that offer's: the next is written
    // only once this one has closed, and then the exchange fails.
    bool joined = false;
    uint32_t index = 0;
    while (!joined && !(now & closedBit) && generationOf(now) == seen &&
           joinedOf(now) < joinLimit.load(std::memory_order_relaxed)) {
      index = joinedOf(now) + 1;
      joined = offer.compare_exchange_weak(now, now + 1, std::memory_order_acq_rel,
                                           std::memory_order_acquire);
    }
    if (!joined) continue;
    try {
      (*current)(index);
    } catch (...) {
      keep(std::current_exception());
    }
    finished.fetch_add(1, std::memory_order_release);
    finished.notify_one();
  }
}
