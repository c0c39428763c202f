// The byte dump form "xx " of sixteen bytes at a time in vector registers.
// Each unit's encode16 writes the 48 characters of in[0..15] at out and may
// write up to kHexSlack (hexcode.h) bytes past them (scratch, overwritten by the next text
// or left past its end). Included by the files that pick a unit; the units'
// functions have internal linkage, so a file built for a wider instruction set
// keeps its own copies.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/console/hexcode.h"

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(VORN_NO_SSE2)
#define VORN_HEX_SSE2 1
#include <emmintrin.h>
#endif
// The SSSE3 and AVX2 units are compiled by the files that ask for them (they
// switch the instruction set on for their own functions before including
// this header).
#if defined(VORN_HEX_SSE2) && defined(VORN_HEX_WANT_SSSE3)
#define VORN_HEX_SSSE3 1
#include <tmmintrin.h>
#endif
#if defined(VORN_HEX_SSSE3) && defined(VORN_HEX_WANT_AVX2)
#define VORN_HEX_AVX2 1
#include <immintrin.h>
#endif

namespace vorn {

namespace {

#ifdef VORN_HEX_SSE2

// Two hex digit characters of each byte: the high nibble's and the low one's.
struct HexDigits {
    __m128i high, low;
};

// SSE2 alone has no byte shuffle: the digits come from compares, and the
// characters are moved to their places three at a time with shifts.
struct HexSse2 {
    static HexDigits digits(__m128i x) {
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const __m128i nine = _mm_set1_epi8(9);
        const __m128i zero = _mm_set1_epi8('0');
        const __m128i gap = _mm_set1_epi8('a' - '0' - 10);
        __m128i lo = _mm_and_si128(x, nibble);
        __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), nibble);
        lo = _mm_add_epi8(_mm_add_epi8(lo, zero), _mm_and_si128(_mm_cmpgt_epi8(lo, nine), gap));
        hi = _mm_add_epi8(_mm_add_epi8(hi, zero), _mm_and_si128(_mm_cmpgt_epi8(hi, nine), gap));
        return {hi, lo};
    }
    // Four bytes' units "hl \0" (one per 32-bit lane) packed to 12 characters,
    // stored as 16 bytes (the last four are zero).
    static void pack4(char* out, __m128i units) {
        const __m128i lowUnit = _mm_set1_epi64x(0x0000000000FFFFFF);
        const __m128i highUnit = _mm_set1_epi64x(0x00FFFFFF00000000);
        // Per 64-bit lane: the second unit moved down one byte, next to the first.
        __m128i six = _mm_or_si128(_mm_and_si128(units, lowUnit), _mm_srli_epi64(_mm_and_si128(units, highUnit), 8));
        // The upper lane's six characters moved down two bytes, next to the lower's.
        __m128i twelve = _mm_or_si128(_mm_move_epi64(six), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), twelve);
    }
    static void encode16(char* out, const std::uint8_t* in) {
        HexDigits d = digits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
        const __m128i space = _mm_set1_epi16(' ');
        __m128i pairs0 = _mm_unpacklo_epi8(d.high, d.low);  // bytes 0..7: "hlhl..."
        __m128i pairs1 = _mm_unpackhi_epi8(d.high, d.low);  // bytes 8..15
        pack4(out, _mm_unpacklo_epi16(pairs0, space));
        pack4(out + 12, _mm_unpackhi_epi16(pairs0, space));
        pack4(out + 24, _mm_unpacklo_epi16(pairs1, space));
        pack4(out + 36, _mm_unpackhi_epi16(pairs1, space));
    }
};

#endif

#ifdef VORN_HEX_SSSE3

// With a byte shuffle: the digits are looked up in one register, and each of
// the three 16-character thirds of the text is one shuffle of the digit pairs
// with the blanks put in.
struct HexSsse3 {
    static void encode16(char* out, const std::uint8_t* in) {
        const __m128i nibble = _mm_set1_epi8(0x0F);
        const __m128i chars = _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd',
                                            'e', 'f');
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        __m128i hi = _mm_shuffle_epi8(chars, _mm_and_si128(_mm_srli_epi16(x, 4), nibble));
        __m128i lo = _mm_shuffle_epi8(chars, _mm_and_si128(x, nibble));
        __m128i pairs0 = _mm_unpacklo_epi8(hi, lo);          // digits of bytes 0..7
        __m128i pairs1 = _mm_unpackhi_epi8(hi, lo);          // bytes 8..15
        __m128i middle = _mm_alignr_epi8(pairs1, pairs0, 8);  // bytes 4..11
        constexpr char z = -128;                              // a blank's place
        const __m128i take0 = _mm_setr_epi8(0, 1, z, 2, 3, z, 4, 5, z, 6, 7, z, 8, 9, z, 10);
        const __m128i take1 = _mm_setr_epi8(3, z, 4, 5, z, 6, 7, z, 8, 9, z, 10, 11, z, 12, 13);
        const __m128i take2 = _mm_setr_epi8(z, 6, 7, z, 8, 9, z, 10, 11, z, 12, 13, z, 14, 15, z);
        const __m128i blank0 = _mm_setr_epi8(0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0);
        const __m128i blank1 = _mm_setr_epi8(0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0);
        const __m128i blank2 = _mm_setr_epi8(' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ');
        auto* o = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(o, _mm_or_si128(_mm_shuffle_epi8(pairs0, take0), blank0));
        _mm_storeu_si128(o + 1, _mm_or_si128(_mm_shuffle_epi8(middle, take1), blank1));
        _mm_storeu_si128(o + 2, _mm_or_si128(_mm_shuffle_epi8(pairs1, take2), blank2));
    }
};

#endif

#ifdef VORN_HEX_AVX2

// The SSSE3 steps on two 16-byte halves at once (the shuffles stay within a
// half): 32 bytes, 96 characters, the thirds put in order by lane moves.
struct HexAvx2 {
    static __m256i twice(const char* sixteen) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
    }
    static void encode32(char* out, const std::uint8_t* in) {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        const __m256i chars = twice("0123456789abcdef");
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        __m256i hi = _mm256_shuffle_epi8(chars, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
        __m256i lo = _mm256_shuffle_epi8(chars, _mm256_and_si256(x, nibble));
        __m256i pairs0 = _mm256_unpacklo_epi8(hi, lo);
        __m256i pairs1 = _mm256_unpackhi_epi8(hi, lo);
        __m256i middle = _mm256_alignr_epi8(pairs1, pairs0, 8);
        constexpr char z = -128;
        alignas(16) static constexpr char take0[16] = {0, 1, z, 2, 3, z, 4, 5, z, 6, 7, z, 8, 9, z, 10};
        alignas(16) static constexpr char take1[16] = {3, z, 4, 5, z, 6, 7, z, 8, 9, z, 10, 11, z, 12, 13};
        alignas(16) static constexpr char take2[16] = {z, 6, 7, z, 8, 9, z, 10, 11, z, 12, 13, z, 14, 15, z};
        alignas(16) static constexpr char blank0[16] = {0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0};
        alignas(16) static constexpr char blank1[16] = {0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0};
        alignas(16) static constexpr char blank2[16] = {' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' ', 0, 0, ' '};
        // Per half: its characters 0..15, 16..31 and 32..47.
        __m256i third0 = _mm256_or_si256(_mm256_shuffle_epi8(pairs0, twice(take0)), twice(blank0));
        __m256i third1 = _mm256_or_si256(_mm256_shuffle_epi8(middle, twice(take1)), twice(blank1));
        __m256i third2 = _mm256_or_si256(_mm256_shuffle_epi8(pairs1, twice(take2)), twice(blank2));
        auto* o = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(o, _mm256_permute2x128_si256(third0, third1, 0x20));
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(third2, third0, 0x30));
        _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(third1, third2, 0x31));
    }
};

#endif

} // namespace

} // namespace vorn
