#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What a finished program left behind.
struct ProgramResult {
  int status = -1;  // exit status as the shell sees it (0..255), or 128 + signal
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` in `directory`, feeding `input` on standard input
// (closed at once when empty), and waits for it.
ProgramResult runProgram(const std::string& program, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments = {},
                         const std::string& input = "");
