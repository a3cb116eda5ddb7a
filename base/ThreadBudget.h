#pragma once

#include <cstdint>

// The one meaning of a run's thread count, as --threads and RAVLEK_THREADS give it and
// RunSettings::threads and ResultWriter hand it down, for every step that works on several
// threads (the text parse, the passes, the result writing):
//   0  not chosen: the whole budget is every core (availableCores), and a step whose work
//      can be counted takes one thread per so many units of it, at least one, at most that;
//   N  chosen: N threads, for every step alike.
// A run has one ThreadTeam of budgetThreads(threads) threads (programs/common's DatasetRun),
// and each step takes at most its own count of them, by one rule, threadsForWork, bounded
// only where a step cannot use more:
//   the parse:   threadsForWork(threads, text bytes, 2 MB), never more than the cores;
//   the passes:  threadsForWork(threads, objects or samples, 8000), never more than one
//                per 256 objects;
//   the writing: budgetThreads(threads), the records formatted in chunks.
// The results never depend on it.

// The budget: `threads`, or every core for 0.
uint32_t budgetThreads(uint32_t threads);
// The threads of a step with `work` units, of which a thread wants about `perThread`
// (at least 1) when the count is not chosen.
uint32_t threadsForWork(uint32_t threads, uint64_t work, uint64_t perThread);
