#include "core/helpers.h"

namespace vorn {

void vertexBases(Run& run) {
    // Vertex counts are at most 65535 and a block's list lies inside an image
    // below 2^31 bytes, but overlapping blocks can add up past 32 bits: sum wide
    // and saturate, so an index can never wrap into a plausible block number.
    auto blocks = static_cast<std::size_t>(run.count_cod > 0 ? run.count_cod : 0);
    run.base_cod.assign(blocks + 1, 0);
    std::int64_t sum = 0;
    for (std::size_t j = 0; j < blocks; ++j) {
        run.base_cod[j] = sum > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(sum);
        sum += run.size_cod[j];
    }
    run.base_cod[blocks] = sum > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(sum);
}

std::int32_t sumvex(const Run& run, std::int32_t block) {
    if (block <= 0 || run.base_cod.empty()) return 0;
    auto row = static_cast<std::size_t>(block);
    return run.base_cod[row < run.base_cod.size() ? row : run.base_cod.size() - 1];
}

} // namespace vorn
