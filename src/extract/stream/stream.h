// The bulk of a command stream's dump in vector registers: the opcode records
// and runs of unrecognised bytes from p on, up to the bound, a polygon record,
// or a position with fewer than kStreamReach image bytes left, which the
// caller prints byte by byte. Returns that position.
#pragma once
#include <cstdint>

#include "platform/console/hexcode.h"
#include "platform/console/sink.h"

namespace vorn {

// Image bytes the vector path needs from its position on: a chunk of 1024 and
// the longest record's worth after it, in whole steps of sixteen.
inline constexpr std::int64_t kStreamReach = 1024 + 32;

// With `unit` (sse2, ssse3 or avx2, one that runs here). Without a room the
// records are only walked, to the same position.
std::int64_t streamTextWith(HexUnit unit, SinkRoom* room, const std::uint8_t* b, std::int64_t size, std::int64_t p,
                            std::int64_t bound);

// streamTextWith's SSSE3 and AVX2 builds, each in a file of its own; only in
// a build that has the units (VORN_TARGET_UNITS, platform/console/target.h).
std::int64_t streamTextSsse3(SinkRoom* room, const std::uint8_t* b, std::int64_t size, std::int64_t p,
                             std::int64_t bound);
std::int64_t streamTextAvx2(SinkRoom* room, const std::uint8_t* b, std::int64_t size, std::int64_t p,
                            std::int64_t bound);

} // namespace vorn
