/*
 * Finds the widest vector unit the processor runs and prints bytes as hex text with a chosen unit.
 * Detection runs once, and its result bounds the list of runnable units. The printing does not
 * check that its unit runs here, so callers must pick one from that list.
 */
#include "platform/console/hexcode.h"

#include "platform/console/hexsimd.h"
#include "platform/console/sink.h"
#include "platform/console/target.h"

namespace vorn {

namespace {

HexUnit detectUnit() {
#if defined(VORN_HEX_SSE2) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (__builtin_cpu_supports("avx2")) return HexUnit::avx2;
    if (__builtin_cpu_supports("ssse3")) return HexUnit::ssse3;
    return HexUnit::sse2;
#elif defined(VORN_HEX_SSE2)
    return HexUnit::sse2;
#else
    return HexUnit::scalar;
#endif
}

} // namespace

HexUnit widestHexUnit() {
    static const HexUnit unit = detectUnit();
    return unit;
}

std::vector<HexUnit> runnableHexUnits() {
    std::vector<HexUnit> units{HexUnit::scalar};
    HexUnit widest = widestHexUnit();
    // The comparisons rely on HexUnit's enumerators standing from narrowest to widest.
    if (widest >= HexUnit::sse2) units.push_back(HexUnit::sse2);
    if (widest >= HexUnit::ssse3) units.push_back(HexUnit::ssse3);
    if (widest >= HexUnit::avx2) units.push_back(HexUnit::avx2);
    return units;
}

char* hexTextWith(HexUnit unit, char* out, const std::uint8_t* data, std::size_t n) {
    switch (unit) {
    case HexUnit::scalar: break;
    case HexUnit::ssse3:
    case HexUnit::avx2:
#if defined(VORN_TARGET_UNITS)
        return hexTextSsse3(out, data, n);
#else
        break;  // not in this build, so never the widest
#endif
    case HexUnit::sse2:
#ifdef VORN_HEX_SSE2
        // Whole blocks of 16 only; hexText below prints the rest. For n = 20, one step writes 48
        // characters and leaves 4 bytes.
        for (; n >= 16; n -= 16, data += 16, out += 48) HexSse2::encode16(out, data);
#endif
        break;
    }
    return hexText(out, data, n);
}

} // namespace vorn
