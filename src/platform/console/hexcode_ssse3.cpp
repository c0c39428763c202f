// hexTextWith for the SSSE3 unit: this file's own functions are compiled for
// that instruction set (the headers before the switch keep the default one),
// and run only where widestHexUnit found it.
#include <cstddef>
#include <cstdint>

#include "platform/console/hexcode.h"
#include "platform/console/sink.h"
#include "platform/console/target.h"

#if defined(VORN_TARGET_UNITS)
#include <emmintrin.h>
#include <tmmintrin.h>

VORN_TARGET_BEGIN("ssse3")
#define VORN_HEX_WANT_SSSE3 1
#include "platform/console/hexsimd.h"

namespace vorn {

char* hexTextSsse3(char* out, const std::uint8_t* data, std::size_t n) {
    for (; n >= 16; n -= 16, data += 16, out += 48) HexSsse3::encode16(out, data);
    return hexText(out, data, n);
}

} // namespace vorn

VORN_TARGET_END()

#endif
