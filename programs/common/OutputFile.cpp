#include "OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <string_view>

#include "Failure.h"
#include "FileIdentity.h"

namespace {

// The temporary files being written, for the signal handler to remove: fixed slots of
// plain characters, since a handler may neither allocate nor take a lock. A single run
// writes a few outputs at a time, the experiment's sweep a few on every core. A slot is
// claimed by one atomic exchange, so that threads creating outputs at once never share
// one, and its name is complete before the handler may read it.
constexpr int slotCount = 256;
enum SlotState : int { freeSlot, claimedSlot, readySlot };
char slots[slotCount][PATH_MAX];
std::atomic<int> slotState[slotCount];

// A signal may be handled on any thread, also while another one creates a temporary file
// or renames one into place. Those steps run with the signals blocked on their own thread
// and counted in `stepsUnderWay`; the handler first raises `terminating`, so that no new
// step starts, then waits for those under way, and only then removes the temporary files.
std::atomic<bool> terminating{false};
std::atomic<int> stepsUnderWay{0};
constexpr size_t randomLength = 6;
const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// The handler may only touch atomics that take no lock.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void removeTemporariesAndDie(int signal) {
  terminating.store(true);
  while (stepsUnderWay.load() > 0) {
  }
  for (int i = 0; i < slotCount; ++i) {
    if (slotState[i].load() == readySlot) ::unlink(slots[i]);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

// One step that the handler must see either not begun or complete.
class StepBeyondSignals {
 public:
  StepBeyondSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : handledSignals) sigaddset(&blocked, signal);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    stepsUnderWay.fetch_add(1);
    if (terminating.load()) {
      // Another thread is removing the temporary files and ends the process.
      stepsUnderWay.fetch_sub(1);
      for (;;) ::pause();
    }
  }
  StepBeyondSignals(const StepBeyondSignals&) = delete;
  StepBeyondSignals& operator=(const StepBeyondSignals&) = delete;
  ~StepBeyondSignals() {
    stepsUnderWay.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }

 private:
  sigset_t previous;
};

// -1 when every slot is taken or the path is too long: the file is then written all the
// same, only a signal would leave its temporary file behind. Called within a
// StepBeyondSignals, before the file is created.
int claimSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < slotCount; ++i) {
    int expected = freeSlot;
    if (!slotState[i].compare_exchange_strong(expected, claimedSlot)) continue;
    std::memcpy(slots[i], path.c_str(), path.size() + 1);
    return i;
  }
  return -1;
}

void renameSlot(int slot, const std::string& path) {
  if (slot < 0) return;
  slotState[slot].store(claimedSlot);
  std::memcpy(slots[slot], path.c_str(), path.size() + 1);
}

void markSlotReady(int slot) {
  if (slot >= 0) slotState[slot].store(readySlot);
}

void releaseSlot(int slot) {
  if (slot >= 0) slotState[slot].store(freeSlot);
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file's name is the target's with a prefix and a suffix ending in six
// random characters; a target name near the longest a directory entry may have is
// shortened for it. This is its name without the six characters.
std::string temporaryPrefix(const std::string& target) {
  const size_t slash = target.rfind('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string prefix = ".", suffix = ".tmp-";
  const size_t longest = NAME_MAX - prefix.size() - suffix.size() - randomLength;
  if (base.size() > longest) base.resize(longest);
  return prefix + base + suffix;
}

std::string randomCharacters() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator(std::random_device{}() ^
                                         (static_cast<uint64_t>(::getpid()) << 32));
  std::string text(randomLength, 'x');
  for (char& c : text) c = alphabet[generator() % (sizeof alphabet - 1)];
  return text;
}

// A temporary file of the same target left by a run that was killed (SIGKILL, a crash)
// is removed; one that a live process writes is kept: the writer holds a lock on it from
// its creation to its rename, and a file created but not yet locked has no permissions
// yet. Only the user's own files are touched; anything that fails leaves the file.
void removeStaleTemporary(const std::string& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return;
  struct stat opened, named;
  if (::fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && (opened.st_mode & 07777) != 0 &&
      opened.st_uid == ::geteuid() && ::flock(file, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
      named.st_ino == opened.st_ino) {
    ::unlink(path.c_str());
  }
  ::close(file);
}

void removeStaleTemporaries(const std::string& directory, const std::string& prefix) {
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view entryName = entry->d_name;
    if (entryName.size() == prefix.size() + randomLength && entryName.starts_with(prefix)) {
      removeStaleTemporary(directory + "/" + std::string(entryName));
    }
  }
  ::closedir(entries);
}

mode_t modeForNewFile() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

// A signal that the program was started with ignored (SIGHUP under nohup, SIGINT for a
// job in the background of a script) stays ignored. SIGPIPE is among them because the
// console lines are written while a result file's temporary file exists.
void OutputFile::installSignalHandlers() {
  static const bool installed = [] {
    for (const int signal : handledSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = removeTemporariesAndDie;
      sigemptyset(&action.sa_mask);
      for (const int blocked : handledSignals) sigaddset(&action.sa_mask, blocked);
      ::sigaction(signal, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

OutputFile::OutputFile(std::string fileName, std::string fileRole, Streams streams)
    : name(std::move(fileName)), role(std::move(fileRole)), buffer(new char[capacity]), out(this) {
  // A failed write must reach the caller as the Failure it is, not as a quiet bad stream.
  out.exceptions(std::ios::badbit);
  installSignalHandlers();
  if (streams == Streams::allowed && openDirectly()) return;
  target = FileIdentity::followLinks(name);
  createTemporary();
}

bool OutputFile::openDirectly() {
  // The standard streams by their device names are the streams themselves, whatever they
  // lead to (a pipe, a file, a terminal).
  const int stream = name == standardOutputName || name == "/dev/stdout" ? STDOUT_FILENO
                     : name == "/dev/stderr"                             ? STDERR_FILENO
                                                                         : -1;
  if (stream >= 0) {
    descriptor = ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) fail("write");
    direct = true;
    return true;
  }
  struct stat status;
  if (::stat(name.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return false;
  descriptor = ::open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) fail("create");
  direct = true;
  return true;
}

OutputFile::~OutputFile() {
  abandon();
}

void OutputFile::createTemporary() {
  struct stat status;
  mode_t mode = modeForNewFile();
  if (::stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      errno = EISDIR;
      fail("create");
    }
    if (!S_ISREG(status.st_mode)) failNotRegular();
    // The rename would replace a file that its owner has made read-only, where writing
    // into it would have been refused.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) fail("create");
    mode = status.st_mode & 07777;
  } else if (errno != ENOENT) {
    // A loop of links, or a path through something that is not a directory: the rename
    // would replace the link itself.
    fail("create");
  }
  const std::string directory = directoryOf(target);
  const std::string prefix = temporaryPrefix(target);
  removeStaleTemporaries(directory, prefix);
  std::string path = directory + "/" + prefix + randomCharacters();
  // Registered before it exists and locked before it has permissions, with no signal
  // handled in between: whatever moment a signal picks, the handler knows the file, and
  // no other run takes it for one a killed run left.
  const StepBeyondSignals step;
  registration = claimSlot(path);
  for (int attempt = 0;; ++attempt) {
    descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0);
    if (descriptor >= 0 || errno != EEXIST || attempt == 100) break;
    path = directory + "/" + prefix + randomCharacters();
    renameSlot(registration, path);
  }
  if (descriptor < 0) {
    releaseSlot(registration);
    registration = -1;
    fail("create");
  }
  temporary = std::move(path);
  markSlotReady(registration);
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ::fchmod(descriptor, mode) != 0) {
    const int error = errno;
    abandon();
    errno = error;
    fail("create");
  }
}

void OutputFile::abandon() {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
  if (!temporary.empty()) ::unlink(temporary.c_str());
  temporary.clear();
  releaseSlot(registration);
  registration = -1;
}

void OutputFile::fail(const char* action) const {
  std::string problem = std::string("cannot ") + action;
  if (!role.empty()) problem += " " + role;
  throw Failure(Failure::cannotWrite, problem + ": " + std::strerror(errno), name);
}

void OutputFile::failNotRegular() const {
  std::string problem = "cannot create";
  if (!role.empty()) problem += " " + role;
  throw Failure(Failure::cannotWrite, problem + ": not a regular file", name);
}

void OutputFile::put(std::string_view text) {
  // A long text (the result file's object lines come in pieces of a few hundred kilobytes)
  // goes out from where it lies: through the buffer it would be copied once more.
  if (text.size() >= directLength) {
    writeOut(buffer.get(), used);
    used = 0;
    writeOut(text.data(), text.size());
    startWriteback();
    return;
  }
  while (!text.empty()) {
    if (used == capacity) flushBuffer();
    const size_t part = std::min(text.size(), capacity - used);
    std::memcpy(buffer.get() + used, text.data(), part);
    used += part;
    text.remove_prefix(part);
  }
}

std::streambuf::int_type OutputFile::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) put(traits_type::to_char_type(c));
  return traits_type::not_eof(c);
}

std::streamsize OutputFile::xsputn(const char* data, std::streamsize count) {
  put(std::string_view(data, static_cast<size_t>(count)));
  return count;
}

void OutputFile::flushBuffer() {
  writeOut(buffer.get(), used);
  used = 0;
  startWriteback();
}

void OutputFile::writeOut(const char* data, size_t size) {
  if (checksummed) checksum.add(data, size);
  size_t written = 0;
  while (written < size) {
    const ssize_t part = ::write(descriptor, data + written, size - written);
    if (part < 0 && errno == EINTR) continue;
    if (part <= 0) {
      if (part == 0) errno = EIO;
      const int error = errno;
      abandon();
      errno = error;
      fail("write");
    }
    written += static_cast<size_t>(part);
  }
  bytesWritten += size;
}

// A result file of a large dataset runs to gigabytes; left to the kernel, most of it is
// still to reach the disk when close() syncs it, and the sync waits for all of it. Asked
// to go out window by window as it is written, the data reaches the disk while the rest is
// formatted, and the sync waits for the last window only. Only a file that is synced at
// the end asks: a stream or device is written as it comes. A failure here is the sync's
// to report.
void OutputFile::startWriteback() {
#ifdef __linux__
  if (direct) return;
  if (bytesWritten - writebackStart < writebackWindow) return;
  ::sync_file_range(descriptor, static_cast<off_t>(writebackStart),
                    static_cast<off_t>(bytesWritten - writebackStart), SYNC_FILE_RANGE_WRITE);
  writebackStart = bytesWritten;
#endif
}

void OutputFile::finish() {
  if (finished) return;
  flushBuffer();
  if (direct) {
    const int result = ::close(descriptor);
    descriptor = -1;
    if (result != 0) fail("write");
    finished = true;
    return;
  }
  // Synced before any rename, so that after a crash the target holds the old content or
  // the whole new one.
  if (::fsync(descriptor) != 0) {
    const int error = errno;
    abandon();
    errno = error;
    fail("write");
  }
  finished = true;
}

void OutputFile::putInPlace() {
  finish();
  if (direct) return;  // written where it is: nothing to rename
  {
    const StepBeyondSignals step;
    if (::rename(temporary.c_str(), target.c_str()) == 0) {
      temporary.clear();
      releaseSlot(registration);
      registration = -1;
    }
  }
  if (!temporary.empty()) {
    const int error = errno;
    abandon();
    errno = error;
    fail("write");
  }
  // The data was synced before the rename; the descriptor, and with it the lock, is only
  // let go now.
  ::close(descriptor);
  descriptor = -1;
}

void OutputFile::close() {
  finish();
  putInPlace();
}
