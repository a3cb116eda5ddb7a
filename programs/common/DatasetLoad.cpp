#include "DatasetLoad.h"

#include "Failure.h"

void loadDataset(UData& reader, uint32_t threads, ThreadTeam* team) {
  try {
    reader.loadRecords(threads, team);
  } catch (const Failure&) {
    // Left for the run, which meets it where it always has.
  }
}
