#pragma once

#include <ostream>

#include "VerifierOptions.h"

// kestrum's whole run: finds the three result files, measures and prints the report on
// `out`. Returns the exit status 0; every fault is a Failure.
int verify(const VerifierOptions& options, std::ostream& out);
