/*
 * Links the processes of an MPI run. Carries pass along a chain, from each rank to the next, and
 * the last rank broadcasts to all; long texts travel in parts, mostly towards the first rank.
 * agree and stopWith meet in settle, which makes every process throw the same failure if one has
 * failed. An MpiSession must be alive while a link is built and used, expectCarries must size the
 * request lists before carries are sent or posted, and collective calls must be made by all
 * processes in the same order.
 */
#include "MpiLink.h"

#include <algorithm>
#include <climits>

#include "SharedRun.h"

namespace {

// Messages longer than an int can count go in parts of this size.
constexpr size_t partBytes = size_t{1} << 26;
// MPI matches messages by sender and tag, so a carry is not taken for a part of a long text
// between the same two processes.
constexpr int carryTag = 1;
constexpr int longTag = 2;

[[noreturn]] void failMpi(const char* what) {
  throw Failure(Failure::absentStorage, std::string("MPI failed to ") + what, "");
}

void check(int status, const char* what) {
  if (status != MPI_SUCCESS) failMpi(what);
}

}  // namespace

MpiSession::MpiSession(int& argc, char**& argv) {
  int provided = 0;
  // FUNNELED means that the process may run several threads, but only the one that started MPI may
  // call it.
  check(MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided), "start");
}

MpiSession::~MpiSession() {
  MPI_Finalize();
}

MpiLink::MpiLink() {
  int r = 0;
  int s = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &r);
  MPI_Comm_size(MPI_COMM_WORLD, &s);
  rank = static_cast<uint32_t>(r);
  size = static_cast<uint32_t>(s);
  // Without the grouping each process counts as alone on its machine.
  MPI_Comm machine = MPI_COMM_NULL;
  // Groups the processes that can share memory. The call is collective, so every process has to
  // build its link.
  if (MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, r, MPI_INFO_NULL, &machine) ==
      MPI_SUCCESS) {
    int local = 1;
    MPI_Comm_size(machine, &local);
    MPI_Comm_free(&machine);
    sizeOnMachine = static_cast<uint32_t>(std::max(local, 1));
  }
}

// For a process that has not failed: returns only when no other has either. Each process must come
// to agree or stopWith at the same point, or the others wait.
void MpiLink::agree() {
  settle(nullptr);
}

void MpiLink::stopWith(const Failure& failure) {
  settle(&failure);
  // settle returns only when no process failed, which this one has.
  throw AgreedFailure(failure);
}

// Every process says whether it failed; the first that did sends its Failure to all.
void MpiLink::settle(const Failure* failure) {
  // A process without a failure offers size, which is above every rank. With 4 processes of which
  // 1 and 3 failed, the offers 4, 1, 4 and 3 give 1: rank 1's failure is thrown everywhere and
  // rank 3's is dropped.
  const int mine = failure != nullptr ? static_cast<int>(rank) : static_cast<int>(size);
  int first = 0;
  check(MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD), "agree");
  if (first == static_cast<int>(size)) return;
  sharedrun::Packed packed;
  if (static_cast<int>(rank) == first) packed.putFailure(*failure);
  // Only the failed sender's length counts; the others receive it first, to size their buffers for
  // the bytes.
  uint64_t length = packed.bytes.size();
  check(MPI_Bcast(&length, 1, MPI_UINT64_T, first, MPI_COMM_WORLD), "agree");
  packed.bytes.resize(length);
  check(MPI_Bcast(packed.bytes.data(), static_cast<int>(length), MPI_CHAR, first, MPI_COMM_WORLD),
        "agree");
  sharedrun::Unpacked unpacked(packed.bytes);
  throw AgreedFailure(unpacked.getFailure());
}

// Overwrites the request handles, so earlier carries must be finished. A null request counts as
// complete, so unused slots hold up no wait.
void MpiLink::expectCarries(uint32_t count) {
  carrySends.assign(count, MPI_REQUEST_NULL);
  carryReceipts.assign(count, MPI_REQUEST_NULL);
  carriesSent = 0;
}

void MpiLink::receiveCarry(void* bytes, size_t length) {
  check(MPI_Recv(bytes, static_cast<int>(length), MPI_BYTE, static_cast<int>(rank) - 1, carryTag,
                 MPI_COMM_WORLD, MPI_STATUS_IGNORE),
        "receive the sums");
}

// Returns before the bytes have left, so they must stay unchanged until finishCarries. The last
// process has no next one and must not call this.
void MpiLink::sendCarry(const void* bytes, size_t length) {
  check(MPI_Isend(bytes, static_cast<int>(length), MPI_BYTE, static_cast<int>(rank) + 1, carryTag,
                  MPI_COMM_WORLD, &carrySends[carriesSent++]),
        "send the sums");
  bytesSent += length;
}

// Messages of one sender and tag match in the order posted, so carry i lands at i * length: with
// 800 bytes each, the third starts at 1600. The buffer must stay in place until finishCarries.
void MpiLink::postCarryReceipts(void* bytes, size_t length, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    check(MPI_Irecv(static_cast<char*>(bytes) + size_t{i} * length, static_cast<int>(length),
                    MPI_BYTE, static_cast<int>(rank) - 1, carryTag, MPI_COMM_WORLD,
                    &carryReceipts[i]),
          "receive the sums");
  }
}

bool MpiLink::carryArrived(uint32_t index) {
  // Nobody comes before the first process, so it never has to wait for a carry.
  if (isFirst()) return true;
  int done = 0;
  check(MPI_Test(&carryReceipts[index], &done, MPI_STATUS_IGNORE), "receive the sums");
  return done != 0;
}

void MpiLink::finishCarries() {
  check(MPI_Waitall(static_cast<int>(carryReceipts.size()), carryReceipts.data(),
                    MPI_STATUSES_IGNORE),
        "receive the sums");
  // Waits only for the sends really made, then frees the slots for another round.
  check(MPI_Waitall(static_cast<int>(carriesSent), carrySends.data(), MPI_STATUSES_IGNORE),
        "send the sums");
  carriesSent = 0;
}

void MpiLink::broadcastFromLast(void* bytes, size_t length) {
  // Counts the length once, however many processes receive it; a lone process sends nothing.
  if (isLast() && size > 1) bytesSent += length;
  check(MPI_Bcast(bytes, static_cast<int>(length), MPI_BYTE, static_cast<int>(size) - 1,
                  MPI_COMM_WORLD),
        "broadcast the sums");
}

void MpiLink::broadcastFromFirst(std::string& text) {
  uint64_t length = text.size();
  check(MPI_Bcast(&length, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD), "broadcast");
  text.resize(length);
  // A text of 150 MiB goes in parts of 64, 64 and 22 MiB; an empty one sends its length alone.
  for (size_t at = 0; at < length; at += partBytes) {
    const size_t part = std::min(partBytes, length - at);
    check(MPI_Bcast(text.data() + at, static_cast<int>(part), MPI_CHAR, 0, MPI_COMM_WORLD),
          "broadcast");
  }
}

// The receiver must call receiveLong, which cuts the text at the same places. The length message
// is not counted in bytesSent.
void MpiLink::sendLong(const std::string& text, int to) {
  const uint64_t length = text.size();
  check(MPI_Send(&length, 1, MPI_UINT64_T, to, longTag, MPI_COMM_WORLD), "send");
  for (size_t at = 0; at < length; at += partBytes) {
    const size_t part = std::min(partBytes, length - at);
    check(MPI_Send(text.data() + at, static_cast<int>(part), MPI_CHAR, to, longTag, MPI_COMM_WORLD),
          "send");
  }
  bytesSent += length;
}

std::string MpiLink::receiveLong(int from) {
  uint64_t length = 0;
  check(MPI_Recv(&length, 1, MPI_UINT64_T, from, longTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE),
        "receive");
  std::string text(length, '\0');
  for (size_t at = 0; at < length; at += partBytes) {
    const size_t part = std::min(partBytes, length - at);
    check(MPI_Recv(text.data() + at, static_cast<int>(part), MPI_CHAR, from, longTag,
                   MPI_COMM_WORLD, MPI_STATUS_IGNORE),
          "receive");
  }
  return text;
}

// The first process gets the pieces in rank order, its own in front; the others get an empty list.
std::vector<std::string> MpiLink::gatherToFirst(const std::string& piece) {
  std::vector<std::string> pieces;
  if (!isFirst()) {
    sendLong(piece, 0);
    return pieces;
  }
  pieces.push_back(piece);
  for (uint32_t r = 1; r < size; ++r) pieces.push_back(receiveLong(static_cast<int>(r)));
  return pieces;
}

uint64_t MpiLink::sumOverShares(uint64_t number) {
  uint64_t total = 0;
  check(MPI_Allreduce(&number, &total, 1, MPI_UINT64_T, MPI_SUM, MPI_COMM_WORLD), "add up");
  return total;
}

// Each process's piece is received whole and then written: the first holds at most one
// other piece at a time.
void MpiLink::relayToFirst(const std::string& piece,
                           const std::function<void(std::string_view)>& write) {
  if (!isFirst()) {
    sendLong(piece, 0);
    return;
  }
  write(piece);
  // The received string is a temporary that ends with this statement, so write must not keep the
  // view it is given.
  for (uint32_t r = 1; r < size; ++r) write(receiveLong(static_cast<int>(r)));
}

// Resets the counter, so each call tells the bytes counted since the call before.
uint64_t MpiLink::takeBytesSent() {
  const uint64_t sent = bytesSent;
  bytesSent = 0;
  return sent;
}
