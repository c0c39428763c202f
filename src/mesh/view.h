// The picture of a work set: one self-contained HTML page.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "mesh/work.h"

// Blocks up to kLabelLimit vertices get a number beside every dot; up to
// kDotLimit every dot is an element of its own with a hover title (three per
// vertex, one per view). Larger blocks, and edges beyond kEdgeLimit distinct
// segments in a view, are drawn as one raster path per view, so the page
// stays small whatever the block holds.
inline constexpr std::size_t kLabelLimit = 200;
inline constexpr std::size_t kDotLimit = 2000;
inline constexpr std::size_t kEdgeLimit = 20000;

std::string viewHtml(const WorkSet& set, std::string_view shapeName);
