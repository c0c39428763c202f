// Polygon record decoding: a record's vertex index list into one face slot.
#pragma once
#include <cstdint>

#include "core/run.h"
#include "extract/mode.h"

namespace vorn {

// Decodes the polygon record at r (its 0xFC byte, its tag at r + 1) whose last
// byte is at `last`, prints the list (unless the block text is dropped), and
// fills the face slot of block j that run.face_count[j] numbers; indices are
// checked against the block's vertex count. Returns the position of the count
// byte last used, or -1 when no backward layout matched. Both forms are built
// in polygon.cpp.
template <BlockText kText = BlockText::printed>
std::int32_t findPN(Run& run, std::int32_t r, std::int32_t last, std::int32_t j, ExtractMode mode);
extern template std::int32_t findPN<BlockText::printed>(Run&, std::int32_t, std::int32_t, std::int32_t, ExtractMode);
extern template std::int32_t findPN<BlockText::dropped>(Run&, std::int32_t, std::int32_t, std::int32_t, ExtractMode);

} // namespace vorn
