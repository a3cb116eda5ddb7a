#pragma once

#include <cstdint>

#include "CommandLine.h"

// The one place a run's thread count is settled: `--threads N`, else the environment
// variable RAVLEK_THREADS, else 0 (not chosen). ThreadBudget.h says what each value means to
// the parse, the passes and the result writing. The results never depend on it.
inline constexpr OptionSpec threadsOption{
    "threads", 0, "N",
    "threads for the parse and the passes (default:\nRAVLEK_THREADS, else as many as the work "
    "needs,\nat most every core); results never differ"};

// A bad value of either is a Failure with status 2 naming it.
uint32_t threadCountFrom(const CommandLine& line);
