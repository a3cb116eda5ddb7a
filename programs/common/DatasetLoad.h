#pragma once

#include <cstdint>

#include "ThreadTeam.h"
#include "UData.h"

// The step before a run: every object of the dataset read once, into memory while the
// records fit under the reader's record memory and into the spill file beyond it, the text
// parsed on `threads` threads of `team` (the run's; nullptr: a team made for the parse)
// where it allows (ThreadBudget.h). The run then finds the reader ready and reads it in
// place.
//
// A dataset that fails to parse is not reported here: the reader is left as a pass leaves
// it at the fault, and the run meets the fault where it always has, after whatever its
// seeding meets first (a k of 0, an object that cannot give a seed), with the same object,
// message and status. A fault is found again on the same text, so nothing is lost.
void loadDataset(UData& reader, uint32_t threads, ThreadTeam* team = nullptr);
