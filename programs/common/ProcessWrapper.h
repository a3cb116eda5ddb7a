#pragma once

#include <functional>

// Runs a program's body and reports a Failure as "program: what went wrong: where" on
// standard error, returning its status; returns the body's own status otherwise. Control
// characters in the message are shown as '?' (MessageText.h). Standard output that could
// not be written is such a Failure (status 3); memory that could not be had, status 2;
// and a write beyond the file size limit fails with an error instead of ending the
// process.
int runReportingFailures(const char* program, const std::function<int()>& body);
