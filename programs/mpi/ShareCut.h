#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "UData.h"

// The shares of a dataset among `parts` processes: objects [r N / P, (r + 1) N / P) for
// process r, in file order, with the byte where each share starts and the last sample id
// before it. The file is looked at only as far as the last share's start, item by item:
// object headers, sample counts and sample ids, the rest skipped, as a reader steps through
// it. Where that walk stops early (text that is not a count or an id, the file ending),
// the share it is in takes every object from its start on and the shares after it none:
// that share's reader then says what is wrong, as a reader of the whole file would.
// `parts` is at least 1 and at most the header's object count.
std::vector<UData::Share> cutShares(const std::string& fileName, uint32_t parts);
