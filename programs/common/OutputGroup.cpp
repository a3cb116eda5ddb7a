/*
 * Finishes, then renames the outputs; a failed rename leaves earlier targets already replaced.
 */
#include "OutputGroup.h"

#include "OutputFile.h"

void OutputGroup::commit() {
  for (OutputFile* file : files) file->finish();
  for (OutputFile* file : files) file->putInPlace();
}
