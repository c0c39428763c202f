#include "extract/stream/stream.h"

#include "extract/stream/stream_text.h"
#include "platform/console/target.h"

namespace vorn {

// A build without the vector units (VORN_NO_SSE2) reads none of the stream here.
std::int64_t streamTextWith(HexUnit unit, [[maybe_unused]] SinkRoom* room, [[maybe_unused]] const std::uint8_t* b,
                            [[maybe_unused]] std::int64_t size, std::int64_t p, [[maybe_unused]] std::int64_t bound) {
    switch (unit) {
    case HexUnit::scalar: break;
#if defined(VORN_TARGET_UNITS)
    case HexUnit::ssse3: return streamTextSsse3(room, b, size, p, bound);
    case HexUnit::avx2: return streamTextAvx2(room, b, size, p, bound);
#else
    case HexUnit::ssse3:
    case HexUnit::avx2: break;  // not in this build, so never the widest
#endif
    case HexUnit::sse2:
#ifdef VORN_HEX_SSE2
        return streamText<StreamSse2>(room, b, size, p, bound);
#else
        break;
#endif
    }
    return p;
}

} // namespace vorn
