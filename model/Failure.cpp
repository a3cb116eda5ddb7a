#include "Failure.h"

#include <iostream>

Failure::Failure(int status, std::string what, std::string where)
    : status_(status), problem_(std::move(what)), location_(std::move(where)) {
  message_ = location_.empty() ? problem_ : problem_ + ": " + location_;
}

int runReportingFailures(const char* program, int (*body)()) {
  try {
    return body();
  } catch (const Failure& failure) {
    std::cout.flush();
    std::cerr << program << ": " << failure.what() << std::endl;
    return failure.status();
  }
}
