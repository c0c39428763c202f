// The command stream's bulk text for the AVX2 unit: this file's own
// functions are compiled for that instruction set (the headers before the
// switch keep the default one), and run only where widestHexUnit found it.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "extract/stream/records.h"
#include "extract/stream/stream.h"
#include "platform/console/sink.h"
#include "platform/console/target.h"

#if defined(VORN_TARGET_UNITS)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>

VORN_TARGET_BEGIN("avx2")
#define VORN_HEX_WANT_SSSE3 1
#define VORN_HEX_WANT_AVX2 1
#include "extract/stream/stream_text.h"

namespace vorn {

std::int64_t streamTextAvx2(SinkRoom* room, const std::uint8_t* b, std::int64_t size, std::int64_t p,
                            std::int64_t bound) {
    return streamText<StreamAvx2>(room, b, size, p, bound);
}

} // namespace vorn

VORN_TARGET_END()

#endif
