#include "FileIdentity.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// An absolute form of a name whose file need not exist: what exists of it resolved, the
// rest as written.
std::string resolvedAsFarAsItGoes(const std::string& name) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : resolved).string();
}

}  // namespace

FileIdentity::FileIdentity(const std::string& name) {
  struct stat status;
  if (::stat(name.c_str(), &status) == 0) {
    exists = true;
    device = status.st_dev;
    inode = status.st_ino;
    return;
  }
  path = placeOfNewFile(followLinks(name));
}

// The real path of the directory (every ".", ".." and link on the way resolved, as the
// system resolves them when the file is created) and the last name as written: "./x",
// "$PWD/x" and "s/../x" all come to the same place, and "link/../x" to where the link's
// "..", not the name's, leads.
std::string FileIdentity::placeOfNewFile(const std::string& name) {
  std::string directory = directoryOf(name);
  const size_t slash = name.rfind('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  // Not a file's name at all: the whole name, as far as it resolves.
  if (last.empty() || last == "." || last == "..") return resolvedAsFarAsItGoes(name);
  if (char* real = ::realpath(directory.c_str(), nullptr)) {
    directory = real;
    std::free(real);
  } else {
    // A directory that does not exist: the file cannot be created there, and the names
    // are compared as far as they resolve.
    directory = resolvedAsFarAsItGoes(directory);
  }
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory + last;
}

bool FileIdentity::sameFile(const FileIdentity& other) const {
  if (exists != other.exists) return false;
  if (exists) return device == other.device && inode == other.inode;
  return path == other.path;
}

std::string FileIdentity::followLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char contents[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), contents, sizeof contents - 1);
    if (length <= 0) return path;
    const std::string link(contents, static_cast<size_t>(length));
    path = link.front() == '/' ? link : directoryOf(path) + "/" + link;
  }
  return path;
}
