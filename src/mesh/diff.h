// The comparison of two shape files: which vertices moved, block by block.
#pragma once
#include <string>

#include "mesh/page.h"
#include "mesh/state.h"

// Reads both shape files (no work files), prints one line per block to
// run.out ("block 1: 3 of 5 vertices moved, largest move 40") and builds the
// comparison page, its 3D view within the page's limits (a block past them
// says so above the table). On a file that cannot be read prints its
// message and returns false.
bool diffPage(MeshRun& run, const std::string& oldName, const std::string& newName, std::string& page,
              const PageLimits& limits = {});
