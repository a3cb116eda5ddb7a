/*
 * Runs one fault case in a fresh scratch directory and compares the exit status, standard error
 * and the files left with what the case expects.
 */
#include "FaultTable.h"

#include <gtest/gtest.h>

#include "DirectorySnapshot.h"

void expectFaultChangesNothing(const FaultCase& fault) {
  SCOPED_TRACE(fault.what);
  ScratchDir dir;
  fault.setup(dir);
  // Taken after setup and before the run, then amended with the files the run should write.
  DirectorySnapshot expected(dir.root());
  for (const auto& [name, bytes] : fault.written) expected.expectFile(name, bytes);
  RunOptions options = fault.options;
  // A program that waits instead of failing is itself the fault.
  if (options.timeoutSeconds == 0) options.timeoutSeconds = 30;
  const ProgramResult run = runProgram(fault.program, dir.root(), fault.arguments, "", options);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, fault.status);
  EXPECT_EQ(run.err, fault.message);
  const DirectorySnapshot after(dir.root());
  EXPECT_TRUE(after == expected) << after.differenceFrom(expected);
}
