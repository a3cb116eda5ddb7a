#pragma once

#include <mpi.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Failure.h"

// A Failure that every process of the job has agreed on: the one of the first process (in
// share order) that failed. Each process stops with its status; the first reports it.
class AgreedFailure : public Failure {
 public:
  explicit AgreedFailure(const Failure& failure) : Failure(failure) {}
};

// The processes of an MPI job, one per share of the dataset, numbered in file order: what
// a shared run needs of the others (SharedRun.h's ShareLink), and the relay of the result
// file's pieces to the first. MPI is started by the first link of the process and ended
// as the last one goes (MpiSession).
//
// Only the thread that made the link calls it. A process that meets a Failure calls
// stopWith; every other process meets it at its next agree(), so no process waits for one
// that has stopped.
class MpiLink {
 public:
  MpiLink();

  uint32_t getRank() const { return rank; }
  uint32_t getSize() const { return size; }
  // The processes of the job on this machine (sharing its memory), this one among them.
  uint32_t getSizeOnMachine() const { return sizeOnMachine; }
  bool isFirst() const { return rank == 0; }
  bool isLast() const { return rank + 1 == size; }

  void agree();
  // Tells every process of this process's failure at their agree() and throws the
  // AgreedFailure: this one's, or that of a process before it that failed at the same time.
  [[noreturn]] void stopWith(const Failure& failure);

  void expectCarries(uint32_t count);
  void receiveCarry(void* bytes, size_t length);
  void sendCarry(const void* bytes, size_t length);
  void postCarryReceipts(void* bytes, size_t length, uint32_t count);
  bool carryArrived(uint32_t index);
  void finishCarries();
  void broadcastFromLast(void* bytes, size_t length);
  void broadcastFromFirst(std::string& text);
  std::vector<std::string> gatherToFirst(const std::string& piece);
  uint64_t sumOverShares(uint64_t number);
  // On the first process: `write` is given this process's piece and then every other
  // process's, in rank order, a part at a time; on the others, sends `piece`.
  void relayToFirst(const std::string& piece, const std::function<void(std::string_view)>& write);

  // The number of bytes this process has sent to others since the last call.
  uint64_t takeBytesSent();

 private:
  void settle(const Failure* failure);
  void sendLong(const std::string& text, int to);
  std::string receiveLong(int from);

  uint32_t rank = 0;
  uint32_t size = 1;
  uint32_t sizeOnMachine = 1;
  std::vector<MPI_Request> carrySends;
  std::vector<MPI_Request> carryReceipts;
  uint32_t carriesSent = 0;
  uint64_t bytesSent = 0;
};

// MPI for the lifetime of the process's main body: begun before anything else, ended on
// every path out of it.
class MpiSession {
 public:
  MpiSession(int& argc, char**& argv);
  MpiSession(const MpiSession&) = delete;
  MpiSession& operator=(const MpiSession&) = delete;
  ~MpiSession();
};
