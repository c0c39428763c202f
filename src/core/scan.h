// The marker scan and the block scan over a shape image, without a word on
// the console: the extraction prints the blocks they find, and the rebuild
// compares the blocks of the image as loaded with those of the image it
// writes.
#pragma once
#include <cstdint>
#include <vector>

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
// -10000..10000, 0 otherwise. The list must lie inside the image of `size`
// bytes. Positions must not decrease from one call to the next with the same
// cursor.
int preexam(const std::uint8_t* image, std::int64_t size, Preexam& cursor, std::int32_t position, std::int32_t count);

// Every 2E 50 49 43 lying wholly inside the image, in ascending order, added
// to `markers`.
void findMarkers(const std::uint8_t* image, std::int64_t size, std::vector<std::int32_t>& markers);

// Every block whose header lies at or after `from` (the first marker, or 0),
// in ascending order: its header position + 1 added to `loc`, its vertex
// count to `count`. A block's vertices start 6 bytes after its `loc`.
void findBlocks(const std::uint8_t* image, std::int64_t size, std::int64_t from, std::vector<std::int32_t>& loc,
                std::vector<std::int32_t>& count);

// The markers, then the blocks from the first one on: what discovery finds.
void findImageBlocks(const std::uint8_t* image, std::int64_t size, std::vector<std::int32_t>& loc,
                     std::vector<std::int32_t>& count);

} // namespace vorn
