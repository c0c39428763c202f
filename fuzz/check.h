// Invariant checks inside the fuzz harnesses: a broken invariant is reported
// on stderr and aborts, which libFuzzer records as a finding.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vorn {

#define FUZZ_CHECK(cond)                                                                 \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)

// Text checked eight bytes at a time. The loops that use these read only
// inside their text and are left out of the address checks: a check on each
// word would cost more than the loop (the helpers carry the same attribute,
// so that they are inlined there).
namespace fuzzword {

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kHigh = 0x8080808080808080u;
inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;

// 0x80 in each byte of w that is 0, and nothing else (no borrow between bytes).
__attribute__((no_sanitize("address"))) constexpr std::uint64_t zeroBytes(std::uint64_t w) {
    return ~(((w & kLow7) + kLow7) | w | kLow7);
}

// 0x80 in each byte of w that is the byte c.
__attribute__((no_sanitize("address"))) constexpr std::uint64_t bytesOf(std::uint64_t w, char c) {
    return zeroBytes(w ^ (kOnes * static_cast<unsigned char>(c)));
}

// 0x80 in each byte of w below 0x20 once its high bit is cleared.
__attribute__((no_sanitize("address"))) constexpr std::uint64_t controlBytes(std::uint64_t w) {
    return ~((w & kLow7) + kOnes * 0x60) & kHigh;
}

} // namespace fuzzword

} // namespace vorn
