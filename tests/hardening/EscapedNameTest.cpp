// Names read from rundm.ini and runv.ini reach standard error in messages; a control
// character or a byte outside ASCII in them is shown as '?', so that a name cannot move the
// cursor, recolour the terminal or forge a line of its own.
#include <gtest/gtest.h>

#include <string>

#include "FaultTable.h"

namespace {

TEST(EscapedName, ControlCharactersInNamesReachStandardErrorEscaped) {
  const FaultCase cases[] = {
      {"a terminal escape in a dataset name",
       RAVLEK,
       {},
       [](const ScratchDir& dir) {
         dir.write("rundm.ini", "\x1b[2J\x1b[31mset.txt");
         dir.write("k", "2");
       },
       255,
       "ravlek: cannot open: No such file or directory: ?[2J?[31mset.txt\n"},
      {"a bell, a backspace and UTF-8 in the batch's names",
       RAVLEK_BATCH,
       {},
       [](const ScratchDir& dir) {
         dir.write("rundm.ini", "se\x07t\x08.txt caf\xc3\xa9.txt x");
         dir.write("k", "2");
       },
       255,
       "ravlek-batch: cannot open: No such file or directory: se?t?.txt\n",
       {{"runv.ini", ""}}},
      {"an escape and a DEL in result file names",
       KESTRUM,
       {},
       [](const ScratchDir& dir) {
         dir.write("runv.ini", "te\x7fst.ret \x1b]0;title\x07.ret x.ret");
       },
       2,
       "kestrum: cannot open: No such file or directory: ?]0;title?.ret\n"},
  };
  for (const FaultCase& c : cases) expectFaultChangesNothing(c);
}

}  // namespace
