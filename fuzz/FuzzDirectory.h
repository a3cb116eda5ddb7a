#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The private working directory of one fuzzing process. The programs read their inputs
// from the working directory, so the process moves into a fresh directory once, and
// every input is written there as files before it is run. The directory and what the
// inputs left in it are removed when the process ends normally.
class FuzzDirectory {
 public:
  FuzzDirectory();
  FuzzDirectory(const FuzzDirectory&) = delete;
  FuzzDirectory& operator=(const FuzzDirectory&) = delete;
  ~FuzzDirectory();

  // Writes `size` bytes to `name` in the directory (created or truncated).
  void write(const std::string& name, const uint8_t* data, size_t size) const;
  void write(const std::string& name, const std::string& content) const;
  void remove(const std::string& name) const;
  const std::filesystem::path& path() const { return directory; }

 private:
  std::filesystem::path directory;
};
