#include <gtest/gtest.h>

#include "RunProgram.h"
#include "ScratchDir.h"

namespace {

TEST(Dovanel, PrintsFourWhateverTheInputAndArguments) {
  ScratchDir dir;
  const ProgramResult plain = runProgram(DOVANEL, dir.root());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "4\n");
  EXPECT_EQ(plain.err, "");

  dir.write("iris.arff", "@relation iris\n");
  const ProgramResult withFile = runProgram(DOVANEL, dir.root(), {"--any", "thing"}, "xyz\n");
  EXPECT_EQ(withFile.status, 0);
  EXPECT_EQ(withFile.out, "4\n");
  EXPECT_TRUE(dir.exists("iris.arff"));
}

}  // namespace
