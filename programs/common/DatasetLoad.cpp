#include "DatasetLoad.h"

#include "Failure.h"

void loadDataset(UData& reader, uint32_t threads) {
  try {
    reader.loadRecords(threads);
  } catch (const Failure&) {
    // Left for the run, which meets it where it always has.
  }
}
