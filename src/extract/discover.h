// Block discovery: the marker scan and the block scan over the shape image
// (core/scan.h), the block tables filled and one block line printed per block.
#pragma once

#include "core/run.h"
#include "extract/mode.h"

namespace vorn {

// Finds the markers and the coordinate blocks, fills the tables and prints one
// block line per block (none when the block text is dropped).
void discover(Run& run, BlockText text = BlockText::printed);

} // namespace vorn
