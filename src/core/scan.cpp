#include "core/scan.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "core/format.h"

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(VORN_NO_SSE2)
#include <emmintrin.h>
#define VORN_HEADER_SCAN_SSE2 1
#endif

namespace vorn {


namespace {

// A coordinate outside -10000..10000 (kPlausible): with the two bytes read as
// an unsigned 16-bit value u, (u + 10000) mod 65536 lies above 20000.
bool outOfRange(const std::uint8_t* b, std::int64_t q) {
    auto shifted = static_cast<std::uint16_t>(b[q] + 256 * b[q + 1] + kPlausible);
    return shifted > 2 * kPlausible;
}

#ifndef VORN_HEADER_SCAN_SSE2
// Four coordinates (little-endian 16-bit lanes of w) at once: the top bit of a
// lane is set when its coordinate lies outside -10000..10000. Each lane gets
// 10000 added mod 65536 and is then tested for > 20000, without carries
// between lanes.
std::uint64_t outOfRange4(std::uint64_t w) {
    constexpr std::uint64_t kTop = 0x8000800080008000ULL;
    constexpr std::uint64_t kLow = 0x7FFF7FFF7FFF7FFFULL;
    static_assert(0x2710 == kPlausible && 0x31DF == 32768 - (2 * kPlausible + 1));
    std::uint64_t shifted = ((w & kLow) + 0x2710271027102710ULL) ^ (w & kTop);  // + 10000
    std::uint64_t above = (shifted & kLow) + 0x31DF31DF31DF31DFULL;              // + 32768 - 20001
    return (above | shifted) & kTop;
}
#endif

// The first out-of-range coordinate at q, q + 2, ..., or the image size when
// there is none.
[[gnu::noinline]] std::int64_t firstBad(const std::uint8_t* b, std::int64_t q, std::int64_t size) {
    std::int64_t last = size - 2;  // a coordinate needs two bytes
    // Thirty-two coordinates at a time while they lie inside the image, eight
    // to a vector or four to a word; the exact one is then found one by one.
#ifdef VORN_HEADER_SCAN_SSE2
    const __m128i high = _mm_set1_epi16(kPlausible);
    const __m128i low = _mm_set1_epi16(-kPlausible);
    while (last - q >= 62) {
        __m128i any = _mm_setzero_si128();
        for (int i = 0; i < 64; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + q + i));
            any = _mm_or_si128(any, _mm_or_si128(_mm_cmpgt_epi16(v, high), _mm_cmplt_epi16(v, low)));
        }
        if (_mm_movemask_epi8(any) != 0) break;
        q += 64;
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
        while (last - q >= 62) {
            std::uint64_t w[8];
            std::memcpy(w, b + q, 64);
            std::uint64_t any = 0;
            for (std::uint64_t x : w) any |= outOfRange4(x);
            if (any != 0) break;
            q += 64;
        }
    }
#endif
    while (q <= last && !outOfRange(b, q)) q += 2;
    return q <= last ? q : size;
}

#ifdef VORN_HEADER_SCAN_SSE2
// For the sixteen positions k .. k + 15 that can hold a header's 0x82 byte (p
// is b + k, the bytes p - 1 .. p + 16 lie inside the image): `any` has bit i
// set when p[i] is 0x82, `heads` when a header starts at p + i - 1
// (00 or 1E, then 82 00).
struct HeaderMarks {
    unsigned any;
    unsigned heads;
};
HeaderMarks headerMarks16(const std::uint8_t* p) {
    __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
    __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    __m128i zero = _mm_setzero_si128();
    static_assert(kHeaderLeads[0] == 0x00);
    __m128i first = _mm_or_si128(_mm_cmpeq_epi8(before, zero),
                                 _mm_cmpeq_epi8(before, _mm_set1_epi8(static_cast<char>(kHeaderLeads[1]))));
    __m128i marker = _mm_cmpeq_epi8(at, _mm_set1_epi8(static_cast<char>(kHeaderMark)));
    __m128i heads = _mm_and_si128(_mm_and_si128(first, marker), _mm_cmpeq_epi8(after, zero));
    return {static_cast<unsigned>(_mm_movemask_epi8(marker)), static_cast<unsigned>(_mm_movemask_epi8(heads))};
}
#endif

#ifndef VORN_HEADER_SCAN_SSE2
// The top bit of byte i is set when p[i] == 0x82, for the eight bytes at p:
// 0x82 becomes zero, and the word test marks exactly the zero bytes.
std::uint64_t marks82(const std::uint8_t* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, 8);
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    std::uint64_t x = w ^ 0x0101010101010101ULL * kHeaderMark;
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The offset of the lowest-addressed marked byte; clears its mark.
std::int64_t nextMark(std::uint64_t& marks) {
    if constexpr (std::endian::native == std::endian::little) {
        int bit = std::countr_zero(marks);
        marks &= marks - 1;
        return bit / 8;
    } else {
        int bit = std::countl_zero(marks);
        marks &= ~(std::uint64_t{1} << (63 - bit));
        return bit / 8;
    }
}
#endif

} // namespace

int preexam(const std::uint8_t* image, std::int64_t size, Preexam& cursor, std::int32_t position, std::int32_t count) {
    std::int64_t start = std::int64_t{position} + 6;
    std::int64_t end = start + 6 * std::int64_t{count};
    if (count == 0) return 1;
    int a = static_cast<int>(start & 1);
    // The cursor knows the first bad coordinate at or after `from`; a start
    // past it (or a cursor not used yet) needs a new search, which never
    // covers a byte twice.
    if (start > cursor.bad[a]) {
        cursor.from[a] = start;
        cursor.bad[a] = firstBad(image, start, size);
    }
    return cursor.bad[a] >= end ? 1 : 0;
}

namespace {

// The first k' in k .. last with b[k'] == value, or last + 1. Random bytes
// hold a given value once in 256 on average: the scan stays in line, 64 bytes
// a step, rather than paying a library call for each.
std::int64_t nextByte(const std::uint8_t* b, std::int64_t k, std::int64_t last, std::uint8_t value) {
#ifdef VORN_HEADER_SCAN_SSE2
    const __m128i want = _mm_set1_epi8(static_cast<char>(value));
    for (; last - k >= 63; k += 64) {
        std::uint64_t found = 0;
        for (int i = 0; i < 64; i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k + i));
            found |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)))} << i;
        }
        if (found != 0) return k + std::countr_zero(found);
    }
#endif
    if (k > last) return k;
    const void* next = std::memchr(b + k, value, static_cast<std::size_t>(last - k + 1));
    return next == nullptr ? last + 1 : static_cast<const std::uint8_t*>(next) - b;
}

constexpr std::uint8_t kMarker[4] = {0x2E, 0x50, 0x49, 0x43};

#ifdef VORN_HEADER_SCAN_SSE2
constexpr std::int64_t kStep = 32;  // positions the block scan looks at together
#else
constexpr std::int64_t kStep = 8;
#endif

} // namespace

void findMarkers(const std::uint8_t* image, std::int64_t size, std::vector<std::int32_t>& markers) {
    const std::int64_t last = size - 4;  // the marker's four bytes inside the image
    for (std::int64_t p = nextByte(image, 0, last, kMarker[0]); p <= last; p = nextByte(image, p + 1, last, kMarker[0]))
        if (std::memcmp(image + p, kMarker, 4) == 0) markers.push_back(static_cast<std::int32_t>(p));
}

void findBlocks(const std::uint8_t* image, std::int64_t size, std::int64_t from, std::vector<std::int32_t>& loc,
                std::vector<std::int32_t>& count) {
    const std::uint8_t* b = image;

    // Every header has 0x82 in its second byte: the scan looks at the bytes k
    // that can hold it (a header at k - 1 needs its seven bytes inside the
    // image: k <= size - 6), 32 at a time (8 without SSE2), and skips over
    // stretches without 0x82 with memchr. Positions are tested in ascending
    // order.
    Preexam cursor;
    const std::int64_t lastK = size - 6;
    const std::int64_t lastList = size - kHeaderSize;  // the room a list at h has: lastList - h
    // A header at h (its bytes tested): the vertex list must lie inside the
    // image and pass the plausibility test.
    auto header = [&](std::int64_t h) {
        std::int64_t n = headerCount(b + h);
        if (6 * n > lastList - h) return;
        // A stretch dense with candidates is answered by the cursor as it
        // stands, the first test preexam makes.
        std::int64_t start = h + kHeaderSize;
        std::int64_t bad = cursor.bad[start & 1];
        if (n != 0 && start <= bad && bad < start + 6 * n) return;
        if (!preexam(image, size, cursor, static_cast<std::int32_t>(h + 1), static_cast<std::int32_t>(n))) return;
        loc.push_back(static_cast<std::int32_t>(h + 1));
        count.push_back(static_cast<std::int32_t>(n));
    };
    auto candidate = [&](std::int64_t h) {
        if (isBlockHeader(b + h)) header(h);
    };
    for (std::int64_t k = from + 1; k <= lastK;) {
        if (lastK - k < kStep - 1) {
            if (b[k] == kHeaderMark) candidate(k - 1);
            ++k;
            continue;
        }
#ifdef VORN_HEADER_SCAN_SSE2
        HeaderMarks marks = headerMarks16(b + k);
        HeaderMarks more = headerMarks16(b + k + 16);
        bool none = (marks.any | more.any) == 0;
        for (std::uint32_t heads = marks.heads | more.heads << 16; heads != 0; heads &= heads - 1)
            header(k + std::countr_zero(heads) - 1);
#else
        std::uint64_t marks = marks82(b + k);
        bool none = marks == 0;
        while (marks != 0) candidate(k + nextMark(marks) - 1);
#endif
        k += kStep;
        if (none && k <= lastK) {
            k = nextByte(b, k, lastK, kHeaderMark);
            if (k > lastK) break;
        }
    }
}

void findImageBlocks(const std::uint8_t* image, std::int64_t size, std::vector<std::int32_t>& loc,
                     std::vector<std::int32_t>& count) {
    std::vector<std::int32_t> markers;
    findMarkers(image, size, markers);
    findBlocks(image, size, markers.empty() ? 0 : markers[0], loc, count);
}

} // namespace vorn
