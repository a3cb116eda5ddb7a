#pragma once

#include <vector>

class OutputFile;

// The outputs of one run, which land together: commit() first finishes every file (all
// written and synced), and only then renames them over their targets one by one, in the
// order they were added. The file added last is the one whose new version vouches for the
// others: a run adds its tables first and its result file last, so that a new result file
// always has its own tables beside it, whatever moment a kill or a crash picks. A failure
// before the first rename leaves every target as it was; the files are owned by the
// caller, whose OutputFiles remove the temporaries of those not put in place.
//
// A further output (a summary of the others) joins by add(); one that describes the
// others' final bytes can finish() them itself before it is written, since finishing
// twice does nothing.
class OutputGroup {
 public:
  void add(OutputFile& file) { files.push_back(&file); }
  void commit();

 private:
  std::vector<OutputFile*> files;
};
