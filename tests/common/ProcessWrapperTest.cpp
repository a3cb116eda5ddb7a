/*
 * Runs small bodies through runReportingFailures with standard error captured, and compares the
 * status and exact text with a table of thrown failures, memory errors and a normal end.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Failure.h"
#include "ProcessWrapper.h"

namespace {

struct Outcome {
  int status;
  std::string err;
};

// Capturing starts before the body runs and ends when the text is fetched, so each case sees only
// its own output.
Outcome runBody(const std::function<int()>& body) {
  testing::internal::CaptureStderr();
  const int status = runReportingFailures("prog", body);
  return {status, testing::internal::GetCapturedStderr()};
}

// Whatever a message holds, the line on standard error is one line of printable ASCII.
TEST(ProcessWrapper, ReportsEveryFailureAsOnePrintableLine) {
  struct Case {
    const char* what;
    std::function<int()> body;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"a failure", []() -> int { throw Failure(2, "bad input", "set.txt: line 3"); }, 2,
       "prog: bad input: set.txt: line 3\n"},
      {"control characters and bytes outside ASCII",
       []() -> int {
         // Replacement goes byte by byte: the two UTF-8 bytes c3 a9 give two question marks, while
         // "[31m" stays because only the escape byte before it is unprintable.
         throw Failure(-1, "cannot open: No such file",
                       "\x1b[31mred\x1b[0m\ttab\nline\rcr\x7f caf\xc3\xa9");
       },
       255, "prog: cannot open: No such file: ?[31mred?[0m?tab?line?cr? caf??\n"},
      {"memory that could not be had", []() -> int { throw std::bad_alloc(); }, 2,
       "prog: not enough memory\n"},
      {"a size beyond what a container holds",
       []() -> int {
         // This count exceeds max_size(), so reserve throws std::length_error rather than
         // std::bad_alloc; both must give the same message.
         std::vector<double>().reserve(~size_t{0});
         return 0;
       },
       2, "prog: not enough memory\n"},
      {"a body that ends normally", [] { return 0; }, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = runBody(c.body);
    // Compares the low eight bits, which are what a parent process sees: -1 becomes 255.
    EXPECT_EQ(outcome.status & 0xff, c.status);
    EXPECT_EQ(outcome.err, c.err);
  }
}

}  // namespace
