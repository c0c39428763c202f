// The command stream's bulk text for the SSSE3 unit: this file's own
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

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(VORN_NO_SSE2) && defined(__GNUC__)
#include <emmintrin.h>
#include <tmmintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
#define VORN_HEX_WANT_SSSE3 1
#include "extract/stream/stream_text.h"

namespace vorn {

std::int64_t streamTextSsse3(SinkRoom& room, const std::uint8_t* b, std::int64_t size, std::int64_t p,
                             std::int64_t bound) {
    return streamText<StreamSsse3>(room, b, size, p, bound);
}

} // namespace vorn

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace vorn {
std::int64_t streamTextSsse3(SinkRoom&, const std::uint8_t*, std::int64_t, std::int64_t p, std::int64_t) {
    return p;
}

} // namespace vorn

#endif
