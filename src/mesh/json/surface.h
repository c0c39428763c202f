// A block's FAC lists as a 3D tool holds a mesh: polygons of three or more
// distinct vertices, each set of vertices once, and the edges that the other
// lists draw. The compact JSON form hands these to the add-on ready to load.
#pragma once
#include <cstdint>
#include <vector>

#include "mesh/work/work.h"

namespace vorn {

struct Surface {
    std::vector<std::int32_t> sizes;    // per polygon, its number of corners
    std::vector<std::int32_t> corners;  // the polygons' vertex numbers, one after another
    std::vector<std::int32_t> edges;    // two vertex numbers per edge, the smaller first
    std::int64_t doubled = 0;           // polygons left out for repeating an earlier one's vertices
};

// The FAC lists of block b in file order (a list left empty, one that named a
// vertex outside the block, adds nothing): a list of three or more distinct
// vertices is a polygon, kept at its first appearance as a set of vertices;
// a list of two distinct vertices is an edge, a longer list that repeats a
// vertex its ring of edges, a list of one nothing. An edge that a kept
// polygon has, or that came earlier, is not added again.
Surface surfaceOf(const MeshBlock& b);

} // namespace vorn
