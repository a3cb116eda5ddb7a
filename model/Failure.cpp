#include "Failure.h"

Failure::Failure(int status, std::string what, std::string where)
    : status_(status), problem_(std::move(what)), location_(std::move(where)) {
  message_ = location_.empty() ? problem_ : problem_ + ": " + location_;
}
