// Block discovery: the marker scan and the block scan over the shape image
// (core/scan.h), the block tables filled and one block line printed per block.
#pragma once

#include "core/run.h"

namespace vorn {

// Finds the markers and the coordinate blocks, fills the tables and prints one
// block line per block.
void discover(Run& run);

} // namespace vorn
