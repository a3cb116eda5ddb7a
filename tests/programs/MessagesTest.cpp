#include <gtest/gtest.h>

#include <string>

#include "ProgramFixtures.h"
#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

TEST(Messages, EverySingleRunHelpNamesItsVariant) {
  const std::pair<const char*, const char*> programs[] = {
      {RAVLEK, "Runs variant D, expected points"},    {RAVLEK_A, "Runs variant A, sample level"},
      {RAVLEK_B, "Runs variant B, object level"},     {RAVLEK_C, "Runs variant C, pruned"},
      {RAVLEK_BATCH, "Runs variant A, sample level"},
  };
  ScratchDir dir;
  for (const auto& [program, variant] : programs) {
    SCOPED_TRACE(program);
    const ProgramResult run = runProgram(program, dir.root(), {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(variant), std::string::npos) << run.out;
  }
}

TEST(Messages, AMistypedOptionGetsTheNearestName) {
  struct Case {
    const char* program;
    const char* option;
    const char* message;
  };
  const Case cases[] = {
      {RAVLEK, "--lables",
       "ravlek: unknown option '--lables' (did you mean --labels?): try "
       "'ravlek --help'\n"},
      {RAVLEK_GEN, "--skip-incompelte=1",
       "ravlek-gen: unknown option '--skip-incompelte' (did you mean --skip-incomplete?): try "
       "'ravlek-gen --help'\n"},
      {KESTRUM, "--measure", nullptr},  // a prefix: accepted
      {RAVLEK, "--zebra", "ravlek: unknown option '--zebra': try 'ravlek --help'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ScratchDir dir;
    const ProgramResult run = runProgram(c.program, dir.root(), {c.option});
    if (c.message == nullptr) {
      EXPECT_EQ(run.err.find("unknown option"), std::string::npos);
      continue;
    }
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message);
  }
}

TEST(Messages, KestrumNamesADatasetGivenAsAResultFile) {
  ScratchDir dir;
  dir.write("set.txt", twoPairs);
  ASSERT_EQ(runProgram(RAVLEK, dir.root(), {"set.txt", "-k", "2"}).status, 0);
  const ProgramResult run =
      runProgram(KESTRUM, dir.root(), {"set.txt.ret", "set.txt", "set.txt.ret"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "kestrum: not a result file: it begins as a dataset does (object count, dimension), "
            "not with a result's 4 header numbers: set.txt\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
