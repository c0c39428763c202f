// What the tool knows of the shape file's layout beyond the marker: the block
// header and the range of a coordinate.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace vorn {

// A coordinate block's header, seven bytes before its first vertex:
//     00|1E  82  00  nlo nhi  . .
// the vertex count n low byte first, then two bytes the tool does not read.
inline constexpr std::int32_t kHeaderSize = 7;
inline constexpr std::uint8_t kHeaderLeads[2] = {0x00, 0x1E};
inline constexpr std::uint8_t kHeaderMark = 0x82;

// The three fixed bytes at h: 00 or 1E, 82, 00.
inline bool isBlockHeader(const std::uint8_t* h) {
    return (h[0] == kHeaderLeads[0] || h[0] == kHeaderLeads[1]) && h[1] == kHeaderMark && h[2] == 0x00;
}
// The vertex count of the header at h, read as one 16-bit word: the block
// scan asks for it at every candidate.
inline std::uint16_t headerCount(const std::uint8_t* h) {
    std::uint16_t count;
    std::memcpy(&count, h + 3, 2);
    if constexpr (std::endian::native == std::endian::big) count = static_cast<std::uint16_t>(count << 8 | count >> 8);
    return count;
}

// What a coordinate's two bytes hold, and what discovery accepts in a block:
// a block whose coordinates stray outside -kPlausible..kPlausible is not found.
inline constexpr std::int32_t kCoordinateLowest = -32768;
inline constexpr std::int32_t kCoordinateHighest = 32767;
inline constexpr std::int32_t kPlausible = 10000;

} // namespace vorn
