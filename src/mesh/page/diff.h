// The comparison of two shape files: which vertices moved, block by block.
#pragma once
#include <string>

#include "mesh/page/page.h"
#include "mesh/base/state.h"

namespace vorn {

// Reads both shape files (no work files), prints one line per block to
// run.out ("block 1: 3 of 5 vertices moved, largest move 40", "block 3:
// moved as a whole by (0,+60,0)", "block 5: same positions, 8 lines
// reordered") and builds the comparison page, its 3D view within the page's
// limits (a block past them says so above the table; the blocks past the
// page's text are left out of it and counted there). On a file that cannot
// be read prints its message and returns false.
bool diffPage(MeshRun& run, const std::string& oldName, const std::string& newName, std::string& page,
              const PageLimits& limits = {});

// The pending edits of a shape file: the file against the image `vorn b`
// would write from its work files, with the rebuild's own rules and
// messages, the same summary and the same page. Writes nothing; a rebuild
// that refuses prints its messages and returns false.
bool previewPage(MeshRun& run, const std::string& name, std::string& page, const PageLimits& limits = {});

} // namespace vorn
