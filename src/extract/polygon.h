// Polygon record decoding: a record's vertex index list into one face slot.
#pragma once
#include <cstdint>

#include "driver/run.h"

// Decodes the polygon record at r (its 0xFC byte) whose last byte is at `last`,
// prints the list, and fills face slot `slot` of block j. Returns the position
// of the count byte last used, or -1 when no backward layout matched.
std::int32_t findPN(Run& run, std::int32_t r, std::int32_t last, std::int32_t j, std::int32_t tag,
                    std::int32_t slot, std::int32_t vertexCount, int mode);
