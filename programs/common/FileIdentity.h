#pragma once

#include <sys/types.h>

#include <string>

// What a file name stands for, so that two names can be found to lead to one file: the
// device and inode of an existing file, its links followed, or else the place the name
// would be created at: the real path of its directory and its last name, again with links
// followed. Two names that do not exist yet are the same file when a write to one would
// create the other, however they are spelled.
class FileIdentity {
 public:
  explicit FileIdentity(const std::string& name);

  bool sameFile(const FileIdentity& other) const;

  // The name with every symbolic link on its last component followed: the file that
  // writing to the name replaces. Relative link contents are taken from the link's
  // directory; a loop of links is left as it stands.
  static std::string followLinks(std::string path);

 private:
  static std::string placeOfNewFile(const std::string& name);

  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;  // for a name that does not exist: its directory's real path and its name
};
