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

void installHandlersOnce() {
  static const bool installed = [] {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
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

// The name with every symbolic link on its last component followed, so that the file the
// link leads to is the one replaced; relative link contents are taken from the link's
// directory. A loop of links is left to fail when the file is put in place.
std::string followLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char contents[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), contents, sizeof contents - 1);
    if (length < 0) return path;
    const std::string link(contents, static_cast<size_t>(length));
    path = link.front() == '/' ? link : directoryOf(path) + "/" + link;
  }
  return path;
}

mode_t modeForNewFile() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(std::string fileName, std::string fileRole)
    : name(std::move(fileName)), role(std::move(fileRole)), buffer(new char[capacity]), out(this) {
  // A failed write must reach the caller as the Failure it is, not as a quiet bad stream.
  out.exceptions(std::ios::badbit);
  target = followLinks(name);
  createTemporary();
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
    mode = status.st_mode & 07777;
  }
  const std::string directory = directoryOf(target);
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = directory + "/." + base + ".tmp-XXXXXX";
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
