// Small routines every stage shares: the coordinate encoding and the index
// base of a block.
#pragma once
#include <cstdint>

#include "core/run.h"

namespace vorn {

// A coordinate: signed 16-bit two's complement, low byte first.
inline std::int32_t hex2xyz(std::uint8_t low, std::uint8_t high) {
    std::int32_t v = low + 256 * high;
    return high < 0x80 ? v : v - 65536;
}

// Fills run.base_cod from count_cod and size_cod: one pass, so the index base
// of every polygon record is one look-up and the extraction stays linear.
void vertexBases(Run& run);

// Vertices of the blocks before `block`: polygon records number vertices over
// the whole file, face slots within their block. 0 for block 0 or less; the
// total for a block past the last. Reads run.base_cod (vertexBases).
std::int32_t sumvex(const Run& run, std::int32_t block);

} // namespace vorn
