#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed team of threads for the passes of one run: started once, woken for every piece
// of work. Between pieces a thread looks for work for a moment and then sleeps: spinning
// for long matters on a machine that other processes share, where a thread that spins
// takes a core from one that has work.
class ThreadTeam {
 public:
  // `size` threads in all, the caller's included; at least one.
  explicit ThreadTeam(uint32_t size);
  ThreadTeam(const ThreadTeam&) = delete;
  ThreadTeam& operator=(const ThreadTeam&) = delete;
  ~ThreadTeam();

  uint32_t size() const { return static_cast<uint32_t>(workers.size()) + 1; }
  // Runs task(t) on the caller (t = 0) and on every thread of the team that joins before
  // the caller's own call returns, each with its own t below size(); returns when every
  // one that joined has finished. A task therefore claims its work from shared counters,
  // so that the caller alone would do all of it. An exception of a task is thrown here,
  // after every call has finished.
  void run(const std::function<void(uint32_t)>& task);

  // The cores this process may run on (its affinity), at least one.
  static uint32_t availableCores();

 private:
  void work(uint32_t index);
  void keep(std::exception_ptr failure);

  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  const std::function<void(uint32_t)>* current = nullptr;
  // Changed under the lock, read without it by threads looking for work.
  std::atomic<uint64_t> generation{0};
  // Threads that joined the current work (under the lock) and that have finished it.
  uint32_t joined = 0;
  std::atomic<uint32_t> finished{0};
  bool open = false;
  bool stopping = false;
  std::exception_ptr firstFailure;
};
