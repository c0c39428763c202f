#include "core/helpers.h"

std::int32_t sumvex(const Run& run, std::int32_t block) {
    // Vertex counts are at most 65535 and a block's list lies inside an image
    // below 2^31 bytes, but overlapping blocks can add up past 32 bits: sum wide
    // and saturate, so an index can never wrap into a plausible block number.
    std::int64_t sum = 0;
    for (std::int32_t j = 0; j < block && j < run.count_cod; ++j) sum += run.size_cod[static_cast<std::size_t>(j)];
    return sum > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(sum);
}
