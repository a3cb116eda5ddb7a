#pragma once

#include <fstream>
#include <functional>
#include <iosfwd>
#include <string>

// The result file of one dataset. Creating it makes sure at once that the file can be
// written, so that a run is not wasted on an output that cannot be kept; an existing
// file keeps its content until the new result is written, so a run that fails on its
// way loses no earlier result. Any failure to create or write it is a Failure with
// status 3.
class ResultFile {
 public:
  explicit ResultFile(std::string name);
  virtual ~ResultFile();

  // Replaces the file's content by what `writer` puts on the stream, and closes it.
  void write(const std::function<void(std::ostream&)>& writer);
  const std::string& getName() const { return name; }

 private:
  [[noreturn]] void fail(const char* what) const;

  std::string name;
  std::ofstream stream;
};
