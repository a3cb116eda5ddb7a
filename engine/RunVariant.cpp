/*
 * Scans the variant table in order for an exact, case-sensitive letter match.
 */
#include "RunVariant.h"

#include <string>

#include "Failure.h"

const RunVariant& runVariantOf(char letter) {
  for (const RunVariant& variant : runVariants) {
    // The table has static storage, so the reference outlives the call.
    if (variant.letter == letter) return variant;
  }
  throw Failure(Failure::badInput, std::string("no run variant ") + letter, "");
}
