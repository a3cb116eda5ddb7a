#include "OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "Failure.h"
#include "FileIdentity.h"

namespace {

// The temporary files being written, for the signal handler to remove: fixed slots of
// plain characters, since a handler may neither allocate nor take a lock. A program
// writes only a few outputs at a time.
constexpr int slotCount = 16;
char slots[slotCount][PATH_MAX];
std::atomic<bool> slotUsed[slotCount];

void removeTemporariesAndDie(int signal) {
  for (int i = 0; i < slotCount; ++i) {
    if (slotUsed[i].load()) ::unlink(slots[i]);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A signal that the program was started with ignored (SIGHUP under nohup, SIGINT for a
// job in the background of a script) stays ignored. SIGPIPE is among them because the
// console lines are written while a result file's temporary file exists.
void installHandlersOnce() {
  static const bool installed = [] {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = removeTemporariesAndDie;
      sigemptyset(&action.sa_mask);
      ::sigaction(signal, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

// -1 when every slot is taken or the path is too long: the file is then written all the
// same, only a signal would leave its temporary file behind.
int registerTemporary(const std::string& path) {
  installHandlersOnce();
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < slotCount; ++i) {
    if (slotUsed[i].load()) continue;
    std::memcpy(slots[i], path.c_str(), path.size() + 1);
    slotUsed[i].store(true);
    return i;
  }
  return -1;
}

void unregisterTemporary(int slot) {
  if (slot >= 0) slotUsed[slot].store(false);
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file's name is the target's with a prefix and a suffix; a target name
// near the longest a directory entry may have is shortened for it.
std::string temporaryPattern(const std::string& target) {
  const size_t slash = target.rfind('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string prefix = ".", suffix = ".tmp-XXXXXX";
  const size_t longest = NAME_MAX - prefix.size() - suffix.size();
  if (base.size() > longest) base.resize(longest);
  return directoryOf(target) + "/" + prefix + base + suffix;
}

mode_t modeForNewFile() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(std::string fileName, std::string fileRole, Streams streams)
    : name(std::move(fileName)), role(std::move(fileRole)), buffer(new char[capacity]), out(this) {
  // A failed write must reach the caller as the Failure it is, not as a quiet bad stream.
  out.exceptions(std::ios::badbit);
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
  std::string pattern = temporaryPattern(target);
  descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) fail("create");
  temporary = std::move(pattern);
  registration = registerTemporary(temporary);
  ::fchmod(descriptor, mode);
}

void OutputFile::abandon() {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
  if (!temporary.empty()) ::unlink(temporary.c_str());
  temporary.clear();
  unregisterTemporary(registration);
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
  if (checksummed) checksum.add(buffer.get(), used);
  size_t written = 0;
  while (written < used) {
    const ssize_t part = ::write(descriptor, buffer.get() + written, used - written);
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
  used = 0;
}

void OutputFile::close() {
  flushBuffer();
  if (direct) {
    const int result = ::close(descriptor);
    descriptor = -1;
    if (result != 0) fail("write");
    return;
  }
  // Synced before the rename, so that after a crash the target holds the old content or
  // the whole new one.
  if (::fsync(descriptor) != 0 || ::close(descriptor) != 0) {
    const int error = errno;
    descriptor = -1;
    abandon();
    errno = error;
    fail("write");
  }
  descriptor = -1;
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    abandon();
    errno = error;
    fail("write");
  }
  temporary.clear();
  unregisterTemporary(registration);
  registration = -1;
}
