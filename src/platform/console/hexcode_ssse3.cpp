// hexTextWith for the SSSE3 unit: this file's own functions are compiled for
// that instruction set (the headers before the switch keep the default one),
// and run only where widestHexUnit found it.
#include <cstddef>
#include <cstdint>

#include "platform/console/hexcode.h"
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
#include "platform/console/hexsimd.h"

namespace vorn {

char* hexTextSsse3(char* out, const std::uint8_t* data, std::size_t n) {
    for (; n >= 16; n -= 16, data += 16, out += 48) HexSsse3::encode16(out, data);
    return hexText(out, data, n);
}

} // namespace vorn

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

namespace vorn {
char* hexTextSsse3(char* out, const std::uint8_t* data, std::size_t n) { return hexText(out, data, n); }

} // namespace vorn

#endif
