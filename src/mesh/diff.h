// The comparison of two shape files: which vertices moved, block by block.
#pragma once
#include <string>

#include "driver/run.h"

// Reads both shape files (no work files), prints one line per block to
// run.out ("block 1: 3 of 5 vertices moved, largest move 40") and builds the
// comparison page. On a file that cannot be read prints its message and
// returns false.
bool diffPage(Run& run, const std::string& oldName, const std::string& newName, std::string& page);
