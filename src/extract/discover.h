// Block discovery: the marker scan and the block scan over the shape image.
#pragma once
#include <cstdint>

#include "core/run.h"

namespace vorn {

// The plausibility test answers each candidate from a forward cursor per byte
// alignment: the next coordinate out of -10000..10000 at or after the cursor.
// Candidates come in ascending order, so every coordinate is decoded at most
// once per scan and discovery stays linear in the image size.
struct Preexam {
    std::int64_t from[2] = {-1, -1};  // where the cursor's search began
    std::int64_t bad[2] = {-1, -1};   // first out-of-range coordinate >= from, or the image size
                                      // (-1 before the first search)
};

// 1 when every coordinate of the `count` vertices from position + 6 lies in
// -10000..10000, 0 otherwise. The list must lie inside the image.
// Positions must not decrease from one call to the next with the same cursor.
int preexam(const Run& run, Preexam& cursor, std::int32_t position, std::int32_t count);

// Finds the markers and the coordinate blocks, fills the tables and prints one
// block line per block.
void discover(Run& run);

} // namespace vorn
