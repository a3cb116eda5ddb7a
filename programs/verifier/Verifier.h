#pragma once

#include <ostream>

#include "VerifierOptions.h"

// kestrum's whole run: finds the three result files, measures and prints the report on
// `out`. Returns the exit status 0; every fault is a Failure, in which the names of the
// result files are shown by printableName, since they come from a file or the command line.
int verify(const VerifierOptions& options, std::ostream& out);
