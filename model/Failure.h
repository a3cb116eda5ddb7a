#pragma once

#include <cstdint>
#include <exception>
#include <string>

// Every fatal condition of the suite travels as a Failure: the status the process ends
// with, what went wrong, and where (file, object, line). Only a program's main turns it
// into the one line on standard error and the exit status, so everything below stays
// testable.
class Failure : public std::exception {
 public:
  // Exit statuses. The data model's own checks keep -1 and 1; bad input or configuration
  // is 2; an output file that could not be written is 3.
  static constexpr int indexOutOfRange = -1;
  static constexpr int cannotOpen = -1;
  static constexpr int absentStorage = 1;
  static constexpr int badInput = 2;
  static constexpr int cannotWrite = 3;

  Failure(int status, std::string what, std::string where);
  // Status 2, "not enough memory for WHAT: N bytes".
  static Failure notEnoughMemory(const std::string& what, uint64_t bytes, std::string where);

  int getStatus() const { return status_; }
  const std::string& getProblem() const { return problem_; }
  const std::string& getLocation() const { return location_; }
  // "what went wrong: where", or just "what went wrong" when there is no place to name.
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int status_;
  std::string problem_;
  std::string location_;
  std::string message_;
};
