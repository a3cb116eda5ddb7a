/*
 * Owns a uniquely named temporary directory from construction to destruction and reads and writes
 * files in it by relative name.
 */
#include "ScratchDir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ravlek-test-XXXXXX").string();
  // mkdtemp fills in the X characters in place, so `pattern` holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  directory = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overloads keep the destructor from throwing on file system errors. Owner rights
  // come back first, as a test may have taken them from the directory, which would block the
  // removal.
  std::error_code ignored;
  std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(directory, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& content) const {
  const std::string file = path(name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
  // Flushing before the check brings out late write errors; a failed open ends here too.
  if (!out.flush()) throw std::runtime_error("cannot write " + file);
  return file;
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A missing file reads as an empty string; exists tells the two apart.
  return text.str();
}

bool ScratchDir::exists(const std::string& name) const {
  return std::filesystem::exists(directory / name);
}
