// Which OBJ vertex is which vertex of each block: the objects by their names
// (or, for one object of another name, the file order), the vertices by the
// faces, which importers and converters keep while they reorder vertices.
#pragma once
#include <string>
#include <vector>

#include "mesh/obj/obj.h"
#include "mesh/base/state.h"
#include "mesh/work/work.h"

namespace vorn {

struct BlockMatch {
    std::vector<const ObjVertex*> vertices;  // block vertex k -> its OBJ vertex
    bool reordered = false;                  // the OBJ's order is not the VEX file's
};

// Matches every block of `set` with its part of `file` (read from `path`):
// the block's polygons and lines of two vertices must be the OBJ's under one
// renumbering of the vertices. Otherwise prints one message naming the
// block, the object and the cause, ending "; nothing written", and returns
// false.
bool matchBlocks(MeshRun& run, const std::string& path, const WorkSet& set, const ObjFile& file,
                 std::vector<BlockMatch>& matches);

// "block J (VEX file)", as the messages name a block.
std::string blockText(const MeshBlock& b);

} // namespace vorn
