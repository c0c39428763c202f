// The picture of a work set: one self-contained HTML page.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "mesh/page/page.h"
#include "mesh/base/state.h"
#include "mesh/work/work.h"

namespace vorn {

// Blocks up to kLabelLimit vertices get a number beside every dot; up to
// kDotLimit every dot is an element of its own with a hover title (three per
// vertex, one per view). Larger blocks, and edges beyond kEdgeLimit distinct
// segments in a view, are drawn as one raster path per view, so the page
// stays small whatever the block holds.
inline constexpr std::size_t kLabelLimit = 200;
inline constexpr std::size_t kDotLimit = 2000;
inline constexpr std::size_t kEdgeLimit = 20000;

// The flat views of all blocks take at most this many bytes of the page;
// the blocks after that are drawn in the 3D view only, and say so.
inline constexpr std::size_t kFlatViewBytes = std::size_t{16} << 20;

// The page of a listed work set (listWorkSet): each block's work files are
// read as a stream, one block after another, and its flat views drawn then;
// only the vertices, triangles and edges within the page's limits are kept
// for its 3D view, and the blocks past the page's text (PageLimits::text)
// are read and checked but not shown. On failure prints one message naming
// the file and returns false. The blocks move out of `set`.
bool viewPage(MeshRun& run, WorkSet& set, std::string& page, const PageLimits& limits = {});

} // namespace vorn
