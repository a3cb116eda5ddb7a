#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads of one run, shared by its steps (the parse, the passes, the result writing):
// each thread is started the first time a piece of work asks for it and then woken for
// every piece. Between pieces a thread looks for work for a moment and then sleeps:
// spinning for long matters on a machine that other processes share, where a thread that
// spins takes a core from one that has work.
class ThreadTeam {
 public:
  // At most `size` threads in all, the caller's included; at least one. None is started
  // here. Fewer when the machine starts no more: the ones started share the work.
  explicit ThreadTeam(uint32_t size);
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;
  ~ThreadTeam();

  // Runs task(t) on the caller (t = 0) and on every thread of the team that joins before
  // the caller's own call returns, each with its own t below the team's size; returns when every
  // one that joined has finished. A task therefore claims its work from shared counters,
  // so that the caller alone would do all of it. An exception of a task is thrown here,
  // after every call has finished.
  void run(const std::function<void(uint32_t)>& task) { run(size, task); }
  // The same with at most `threads` of the team (caller included, at least the caller),
  // each t below that count: a step that gives fewer threads work takes fewer.
  void run(uint32_t threads, const std::function<void(uint32_t)>& task);

 private:
  void startWorkers(uint32_t count);
  void work(uint32_t seenGeneration);
  void keep(std::exception_ptr failure);
  // The offer of a generation other than `seen`, once there is one: looked for for a
  // moment, then slept on.
  uint64_t awaitNewOffer(uint32_t seen) const;

  // The work on offer, in one word so that a thread joins exactly the work it saw: its
  // generation (upper half), the threads that joined it (lower half) and, once the caller
  // has closed it, closedBit. No lock on the way: a thread that lost its core while holding
  // one would hold up every other.
  static constexpr uint64_t closedBit = uint64_t{1} << 31;
  static uint32_t generationOf(uint64_t offer) { return static_cast<uint32_t>(offer >> 32); }
  static uint32_t joinedOf(uint64_t offer) {
    return static_cast<uint32_t>(offer & (closedBit - 1));
  }

  uint32_t size;
  std::vector<std::thread> workers;
  // Whether the machine refused a thread: no more are tried.
  bool startRefused = false;
  // The threads besides the caller that may join the current offer; written before it.
  std::atomic<uint32_t> joinLimit{0};
  // The task of the current offer; written before the offer is made.
  const std::function<void(uint32_t)>* current = nullptr;
  std::atomic<uint64_t> offer{0};
  // The threads that joined the current offer and have finished it; the caller sleeps on it.
  std::atomic<uint32_t> finished{0};
  std::atomic<bool> stopping{false};
  std::mutex failureMutex;
  std::exception_ptr firstFailure;
};
