#pragma once

#include <cstdint>
#include <string>

#include "MpiLink.h"
#include "SharedRun.h"
#include "ThreadTeam.h"
#include "UData.h"

// How each process of the job comes by its objects: its share of one dataset file, or the
// shard that ravlek-shard wrote for it. Either way the reader then holds the process's
// objects (UData::restrictTo), numbered by their places in the whole dataset, with their
// records in memory where they fit under its memory cap and in its own spill file beyond.

// Every process has read the header; the first cuts the shares and sends them out; each
// process then parses its own share. A share whose text fails to parse is left to the
// run, which meets the fault where a reader of the whole dataset would. More processes than
// objects is a Failure (status 2).
void readShare(UData& reader, MpiLink& link, uint32_t threads, ThreadTeam& team,
               SharedRun<MpiLink>& shared);

// PREFIX.r, the shard of process r.
std::string shardName(const std::string& prefix, uint32_t index);
// Process r reads the whole of shard r, numbering its objects from those of the shards
// before it. Shards that are not the P datasets of one (one left over, a dimension that
// differs, sample ids that do not go on increasing) are a Failure (status 2).
void readOwnShard(UData& reader, MpiLink& link, const std::string& prefix, uint32_t threads,
                  ThreadTeam& team);
// A missing shard is a Failure (status 2) rather than a file that cannot be opened.
void requireShard(const std::string& name, const MpiLink& link);
