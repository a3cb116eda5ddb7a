#pragma once

#include <cstdint>

// Bytes of memory this process could take now without pushing others out: the kernel's
// estimate of available memory (MemAvailable), no more than what the process's memory
// control group still allows; 0 when neither can be read.
uint64_t availableMemory();

// The default limit on the records held in memory: a quarter of availableMemory() at the
// start of a run, or `fallback` when that is not known. A run keeps beside its records
// about as much again (the passes' copy of the coordinates in cluster order, the member
// lists and per-unit state), so a run whose records just fit takes about half of what was
// available and leaves the rest to the other processes and to the page cache.
uint64_t defaultRecordMemory(uint64_t fallback);
