/*
 * Turns a directory tree into a map from relative path to a text saying what stands there, so that
 * comparing two trees becomes comparing strings. The constructor fills the map through describe,
 * and expectFile overwrites one entry. Its wording has to match what describe gives for a regular
 * file, or equal files would compare as different.
 */
#include "DirectorySnapshot.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr uintmax_t readableSize = uintmax_t{16} << 20;

std::string describe(const fs::path& path) {
  struct stat status;
  // lstat does not follow links, so a dangling link is still recorded as a link and not as gone.
  if (::lstat(path.c_str(), &status) != 0) return "gone";
  if (S_ISLNK(status.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISDIR(status.st_mode)) return "directory";
  if (S_ISFIFO(status.st_mode)) return "fifo";
  if (!S_ISREG(status.st_mode)) return "special file";
  if (static_cast<uintmax_t>(status.st_size) > readableSize) {
    return "large file of " + std::to_string(status.st_size) + " bytes modified at " +
           std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return "file '" + bytes.str() + "'";
}

}  // namespace

DirectorySnapshot::DirectorySnapshot(const fs::path& root) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    entries[fs::relative(entry.path(), root).string()] = describe(entry.path());
  }
}

void DirectorySnapshot::expectFile(const std::string& name, const std::string& bytes) {
  entries[name] = "file '" + bytes + "'";
}

std::string DirectorySnapshot::differenceFrom(const DirectorySnapshot& other) const {
  std::string text;
  for (const auto& [name, what] : entries) {
    const auto found = other.entries.find(name);
    if (found == other.entries.end()) {
      text += name + ": only in this one\n";
    } else if (found->second != what) {
      text += name + ": was " + found->second.substr(0, 80) + ", is " + what.substr(0, 80) + "\n";
    }
  }
  // Names held by both were settled in the first loop, leaving only those missing from this
  // snapshot.
  for (const auto& [name, what] : other.entries) {
    if (entries.count(name) == 0) text += name + ": gone\n";
  }
  return text;
}
