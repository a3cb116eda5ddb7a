#include "FileIdentity.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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
  // The directory part may itself lead through links; weakly_canonical resolves those
  // that exist, and the rest is compared as written.
  std::error_code error;
  const std::filesystem::path target = std::filesystem::absolute(followLinks(name), error);
  std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
  if (error) resolved = target.lexically_normal();
  path = resolved.string();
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
