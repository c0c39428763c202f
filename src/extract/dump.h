// The command stream dump of one coordinate block.
#pragma once
#include <cstdint>

#include "core/run.h"
#include "extract/mode.h"

namespace vorn {

// Distance 1..60 from the polygon record at p to the nearest later 0xFC that is
// followed by a successor tag, both bytes inside the image; -1 when none.
std::int32_t lookingFC(const Run& run, std::int32_t p);

// Prints block j's dump header, its records and the closing line end, and hands
// every polygon record to findPN; with the text dropped, prints nothing and
// fills the same face slots.
void dumpBlock(Run& run, std::int32_t j, ExtractMode mode, BlockText text = BlockText::printed);

} // namespace vorn
