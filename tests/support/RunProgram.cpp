/*
 * Runs a program as a child process with its three standard streams on pipes. Everything that
 * allocates, such as the argument and environment arrays, is prepared before the fork. The child
 * then applies its options, moves the pipe ends into place and executes the program, while the
 * parent trades data in exchange and only afterwards collects the exit status. A child that fails
 * during setup reports it through status 126 or 127, not through an exception.
 */
#include "RunProgram.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

void makePipe(int ends[2]) {
  // Close-on-exec drops the original pipe ends when the program starts, while the copies made by
  // dup2 stay open. Without it the child would hold the write end of its own standard input and
  // never see its end.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

constexpr uid_t nobody = 65534;

// Supplementary groups first, then the group, then the user: each step needs root.
bool becomeNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
}

void limit(int resource, uint64_t bytes) {
  // Zero means no limit was asked for; passed on to setrlimit it would forbid every byte.
  if (bytes == 0) return;
  const rlimit value{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (::setrlimit(resource, &value) != 0) ::_exit(126);
}

// Only async-signal-safe calls from here on: the test may run threads of its own, so the
// forked child must not allocate.
void applyOptions(const RunOptions& options, int& out) {
  if (!options.standardOutput.empty()) {
    // Opened before the change of directory and of user: a relative path is resolved against the
    // caller's working directory, and the file is opened with the caller's rights. The new
    // descriptor replaces the pipe end in `out`, so ProgramResult::out stays empty.
    out = ::open(options.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) ::_exit(126);
  }
  limit(RLIMIT_FSIZE, options.fileSizeLimit);
  limit(RLIMIT_AS, options.addressSpaceLimit);
  if (options.unprivileged && ::geteuid() == 0 && !becomeNobody()) ::_exit(126);
}

[[noreturn]] void execInChild(const char* program, const std::filesystem::path& directory,
                              char* const* argv, char* const* envp, int in, int out, int err,
                              const RunOptions& options) {
  // This has to precede the dup2 calls, since it may replace `out`.
  applyOptions(options, out);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  if (::chdir(directory.c_str()) != 0) ::_exit(127);
  ::execve(program, argv, envp);
  ::_exit(127);
}

// This process's environment with `added` entries in place of those of the same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& added) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name keeps its '=', so an added PATHS=x does not displace PATH=y.
    const std::string name = text.substr(0, text.find('=') + 1);
    const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::string& other) {
      return other.compare(0, name.size(), name) == 0;
    });
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), added.begin(), added.end());
  return entries;
}

// The pointers lead into `strings`, which must stay alive and unchanged until execve. The closing
// null marks the end of the array, as execve requires.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Milliseconds until `deadline` for poll, or -1 without one.
int millisecondsUntil(bool hasDeadline, std::chrono::steady_clock::time_point deadline) {
  if (!hasDeadline) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // A deadline already past gives 0, because poll takes a negative timeout as waiting without
  // limit.
  return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

// Feeds `input` and collects both outputs without either side blocking the other; kills
// the child once `timeoutSeconds` have passed.
void exchange(pid_t child, int in, int out, int err, const std::string& input, int timeoutSeconds,
              ProgramResult& result) {
  size_t written = 0;
  if (input.empty()) {
    ::close(in);
    in = -1;
  }
  bool hasDeadline = timeoutSeconds > 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  char chunk[65536];
  // Ends when both outputs have reached end of file. Descriptors set to -1 are ignored by poll, so
  // a finished stream needs no special handling.
  while (out >= 0 || err >= 0) {
    pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
    const int ready = ::poll(fds, 3, millisecondsUntil(hasDeadline, deadline));
    if (ready < 0) continue;
    // Only a deadline can make poll return 0, as the timeout is -1 without one. The flag is
    // cleared after the kill so that the remaining output is still drained and the child is not
    // killed again.
    if (ready == 0) {
      // The child's ends of the pipes close when it dies.
      ::kill(child, SIGKILL);
      result.timedOut = true;
      hasDeadline = false;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got <= 0) {
        ::close(fds[i].fd);
        (i == 0 ? out : err) = -1;
      } else {
        (i == 0 ? result.out : result.err).append(chunk, static_cast<size_t>(got));
      }
    }
    if (in >= 0 && fds[2].revents != 0) {
      const ssize_t put = ::write(in, input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      // A child may stop reading early. With SIGPIPE ignored the write then fails instead of
      // ending the test process, and the rest of the input is dropped.
      if (put <= 0 || written == input.size()) {
        ::close(in);
        in = -1;
      }
    }
  }
  if (in >= 0) ::close(in);
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments, const std::string& input) {
  return runProgram(program, directory, arguments, input, RunOptions());
}

ProgramResult runProgram(const std::string& program, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments, const std::string& input,
                         const RunOptions& options) {
  std::vector<std::string> argumentStrings{program};
  argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environmentStrings = environmentWith(options.environment);
  const std::vector<char*> argv = pointersTo(argumentStrings);
  const std::vector<char*> envp = pointersTo(environmentStrings);
  int in[2], out[2], err[2];
  makePipe(in);
  makePipe(out);
  makePipe(err);
  ::signal(SIGPIPE, SIG_IGN);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    execInChild(program.c_str(), directory, argv.data(), envp.data(), in[0], out[1], err[1],
                options);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // With the child's ends closed in the parent, end of file arrives once the child side has closed
  // its own.
  ProgramResult result;
  // Reading comes before waiting: a child blocked on a full pipe would never exit.
  exchange(child, in[1], out[0], err[0], input, options.timeoutSeconds, result);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  // A child killed at its timeout gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool unprivilegedRunsPossible() {
  if (::geteuid() != 0) return true;
  // Probed once per process, and in a child, because giving up root cannot be undone and the test
  // process has to keep it.
  static const bool possible = [] {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(becomeNobody() && ::geteuid() == nobody ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return possible;
}
