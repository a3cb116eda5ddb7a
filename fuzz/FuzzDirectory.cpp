/*
 * Makes a uniquely named directory the process's current one, then creates and unlinks files by
 * relative name, so both reach it only while the current directory stays unchanged.
 */
#include "FuzzDirectory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

FuzzDirectory::FuzzDirectory() {
  const char* temporary = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. The string must be writable: mkdtemp replaces the six X's in
  // place, leaving the real path in it.
  std::string pattern =
      std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
      "/ravlek-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  directory = pattern;
  std::filesystem::current_path(directory);
}

FuzzDirectory::~FuzzDirectory() {
  std::error_code ignored;
  // Step out before deleting; the error_code overloads keep failures from throwing out of the
  // destructor.
  std::filesystem::current_path(directory.parent_path(), ignored);
  std::filesystem::remove_all(directory, ignored);
}

// Plain descriptors: a harness error must not look like a finding of the code under test,
// so any failure here aborts with its own message.
void FuzzDirectory::write(const std::string& name, const uint8_t* data, size_t size) const {
  const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    std::perror(("fuzz harness: cannot create " + name).c_str());
    std::abort();
  }
  // write may take fewer bytes than asked: after 1000 of 4096, the loop continues with 3096. Size
  // 0 leaves an empty file.
  while (size > 0) {
    const ssize_t written = ::write(descriptor, data, size);
    if (written <= 0) {
      std::perror(("fuzz harness: cannot write " + name).c_str());
      std::abort();
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  ::close(descriptor);
}

void FuzzDirectory::write(const std::string& name, const std::string& content) const {
  write(name, reinterpret_cast<const uint8_t*>(content.data()), content.size());
}

// The result is ignored, so a name that does not exist is fine.
void FuzzDirectory::remove(const std::string& name) const {
  ::unlink(name.c_str());
}
