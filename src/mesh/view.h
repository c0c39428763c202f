// The picture of a work set: one self-contained HTML page.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "driver/run.h"
#include "mesh/work.h"

// Blocks up to kLabelLimit vertices get a number beside every dot; up to
// kDotLimit every dot is an element of its own with a hover title (three per
// vertex, one per view). Larger blocks, and edges beyond kEdgeLimit distinct
// segments in a view, are drawn as one raster path per view, so the page
// stays small whatever the block holds.
inline constexpr std::size_t kLabelLimit = 200;
inline constexpr std::size_t kDotLimit = 2000;
inline constexpr std::size_t kEdgeLimit = 20000;

// The page draws at most this many distinct triangles and edges in all, so
// its size and the memory that builds it stay bounded whatever the FAC and
// EDG files hold; a block that loses some says so.
struct PageLimits {
    std::size_t triangles = std::size_t{1} << 20;
    std::size_t edges = std::size_t{1} << 20;
};

// The page of a listed work set (listWorkSet): each block's work files are
// read as a stream, one block after another. On failure prints one message
// naming the file and returns false. The blocks move out of `set`.
bool viewPage(Run& run, WorkSet& set, std::string& page, const PageLimits& limits = {});
