#pragma once

#include <filesystem>
#include <map>
#include <string>

// Everything a directory holds, for a test to show that a failed run changed nothing: every
// entry's kind and, for a regular file, its bytes (the size and modification time for a
// file too large to read each time), for a link where it leads.
class DirectorySnapshot {
 public:
  explicit DirectorySnapshot(const std::filesystem::path& root);

  // What a run is expected to have left in `name`, in place of what the snapshot holds.
  void expectFile(const std::string& name, const std::string& bytes);

  bool operator==(const DirectorySnapshot& other) const { return entries == other.entries; }
  // "name: what changed" lines, for a failed comparison.
  std::string differenceFrom(const DirectorySnapshot& other) const;

 private:
  std::map<std::string, std::string> entries;
};
