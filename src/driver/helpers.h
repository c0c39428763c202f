// Small routines every stage shares: the coordinate encoding and the index
// base of a block.
#pragma once
#include <cstdint>

#include "driver/run.h"

// A coordinate: signed 16-bit two's complement, low byte first.
inline std::int32_t hex2xyz(std::uint8_t low, std::uint8_t high) {
    std::int32_t v = low + 256 * high;
    return high < 0x80 ? v : v - 65536;
}

// Vertices of the blocks before `block`: polygon records number vertices over
// the whole file, face slots within their block. 0 for block 0 or less.
std::int32_t sumvex(const Run& run, std::int32_t block);
