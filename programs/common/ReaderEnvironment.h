#pragma once

#include "UData.h"

// The dataset reader's settings as the environment gives them, read where the programs read
// their other settings:
// - RAVLEK_SPILL: "off" turns the spill file off; "on", empty or unset keep it. Any other
//   value is a Failure with status 2, so that a mistyped switch cannot skew a comparison.
// - RAVLEK_MEMORY_CAP: the record memory in MiB (0 keeps no records in memory); anything
//   but a whole number from 0 to 2^44 - 1 is a Failure with status 2 as well. Without it,
//   a quarter of the memory available now (defaultRecordMemory in AvailableMemory.h).
// The memory cap is read first. `sharers` processes of one job on this machine divide the
// default among them, each taking its part; a cap that the environment gives is each one's.
UData::Settings readerSettingsFromEnvironment(uint32_t sharers = 1);
