#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What a finished program left behind.
struct ProgramResult {
  int status = -1;  // exit status as the shell sees it (0..255), or 128 + signal
  std::string out;
  std::string err;
  bool timedOut = false;  // killed after RunOptions::timeoutSeconds
};

// How the child runs, for the fault tests; the defaults change nothing.
struct RunOptions {
  // Run as the unprivileged user nobody (65534) when this process is root, which ignores
  // file permissions. See unprivilegedRunsPossible().
  bool unprivileged = false;
  uint64_t fileSizeLimit = 0;            // RLIMIT_FSIZE in bytes; 0 leaves it
  uint64_t addressSpaceLimit = 0;        // RLIMIT_AS in bytes; 0 leaves it
  std::string standardOutput;            // a file to write standard output to instead of `out`
  std::vector<std::string> environment;  // NAME=value entries added to the child's
  int timeoutSeconds = 0;                // kill the child after that long; 0 waits
};

// Runs `program` with `arguments` in `directory`, feeding `input` on standard input
// (closed at once when empty), and waits for it.
ProgramResult runProgram(const std::string& program, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments = {},
                         const std::string& input = "");
ProgramResult runProgram(const std::string& program, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments, const std::string& input,
                         const RunOptions& options);

// True when a child run with RunOptions::unprivileged is subject to file permissions:
// this process is not root, or root can become nobody here.
bool unprivilegedRunsPossible();
