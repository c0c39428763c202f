// Axes and scale: an OBJ turned or scaled against the work files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/obj/obj.h"

namespace vorn {

// Whether the block's vertices `obj` (block vertex k -> its OBJ vertex), all
// or all but one in sixteen, equal the work coordinates under another of the
// 48 orders and signs of the axes, or times one factor: then import and
// export disagreed, and writing the OBJ would move every vertex. `what`
// names the mapping ("rotated against the work files: x,y,z -> x,-z,y; ...");
// `explained` counts the vertices the mapping explains and the work
// coordinates themselves do not.
bool findTransform(const std::vector<std::array<std::int32_t, 3>>& work, const std::vector<const ObjVertex*>& obj,
                   std::string& what, std::size_t& explained);

} // namespace vorn
