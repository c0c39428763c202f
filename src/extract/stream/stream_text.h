// streamTextWith's loop, sixteen image bytes per step in vector registers,
// for each unit, into one reservation of the sink's room. A file includes this
// after choosing the instruction set of its functions; everything here has
// internal linkage, so each such file keeps its own copies.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "extract/stream/records.h"
#include "extract/stream/stream.h"
#include "platform/console/hexsimd.h"
#include "platform/console/sink.h"

namespace vorn {


namespace {

#ifdef VORN_HEX_SSE2

// An opcode's label in eight bytes (the last two scratch), one copy a record.
constexpr std::array<std::array<char, 8>, 256> makeLabelWords() {
    std::array<std::array<char, 8>, 256> t{};
    for (std::size_t v = 0; v < 256; ++v)
        for (std::size_t i = 0; i < kOpcodes[v].label.size(); ++i) t[v][i] = kOpcodes[v].label[i];
    return t;
}
constexpr std::array<std::array<char, 8>, 256> kLabelWords = makeLabelWords();

// The bytes that end a run, as a list for compares.
constexpr std::size_t kStopCount = [] {
    std::size_t n = 0;
    for (bool stop : kRunStop) n += stop;
    return n;
}();
constexpr std::array<std::uint8_t, kStopCount> makeStopList() {
    std::array<std::uint8_t, kStopCount> t{};
    std::size_t n = 0;
    for (std::size_t v = 0; v < 256; ++v)
        if (kRunStop[v]) t[n++] = static_cast<std::uint8_t>(v);
    return t;
}
constexpr std::array<std::uint8_t, kStopCount> kStopList = makeStopList();

// SSE2: each of the sixteen bytes compared with every byte that ends a run.
// Each unit gives encode16 (sixteen bytes' text), chunk64: the text of 64
// bytes at hex and, as its result, their marks (bit i: in[i] ends a run),
// and stops64: the marks alone.
template <class Unit>
std::uint64_t chunk64In16s(char* hex, const std::uint8_t* in) {
    std::uint64_t marks = 0;
    for (int k = 0; k < 64; k += 16) {
        Unit::encode16(hex + 3 * k, in + k);
        marks |= std::uint64_t{Unit::stops(in + k)} << k;
    }
    return marks;
}
template <class Unit>
std::uint64_t stops64In16s(const std::uint8_t* in) {
    std::uint64_t marks = 0;
    for (int k = 0; k < 64; k += 16) marks |= std::uint64_t{Unit::stops(in + k)} << k;
    return marks;
}

struct StreamSse2 {
    static void encode16(char* out, const std::uint8_t* in) { HexSse2::encode16(out, in); }
    static std::uint64_t chunk64(char* hex, const std::uint8_t* in) { return chunk64In16s<StreamSse2>(hex, in); }
    static std::uint64_t stops64(const std::uint8_t* in) { return stops64In16s<StreamSse2>(in); }
    // Bit i set: in[i] ends a run.
    static unsigned stops(const std::uint8_t* in) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        return static_cast<unsigned>(_mm_movemask_epi8(hits(x, std::make_index_sequence<kStopCount>())));
    }
    template <std::size_t... I>
    static __m128i hits(__m128i x, std::index_sequence<I...>) {
        __m128i hit = _mm_setzero_si128();
        ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(kStopList[I]))))), ...);
        return hit;
    }
};

#ifdef VORN_HEX_SSSE3

// SSSE3: a byte ends a run when the classes of its high nibble and of its low
// nibble share a bit. Each high nibble has the set of low nibbles that stop
// with it; every distinct set gets a bit of its own (at most eight are needed).
struct NibbleClasses {
    std::array<std::uint8_t, 16> high{}, low{};
    bool fits = true;
};
constexpr NibbleClasses makeNibbleClasses() {
    NibbleClasses c;
    std::array<std::uint16_t, 8> sets{};
    std::size_t used = 0;
    for (std::size_t h = 0; h < 16; ++h) {
        std::uint16_t set = 0;
        for (std::size_t l = 0; l < 16; ++l)
            if (kRunStop[h * 16 + l]) set = static_cast<std::uint16_t>(set | 1u << l);
        if (set == 0) continue;
        std::size_t k = 0;
        while (k < used && sets[k] != set) ++k;
        if (k == used) {
            if (used == sets.size()) {
                c.fits = false;
                return c;
            }
            sets[used++] = set;
        }
        c.high[h] = static_cast<std::uint8_t>(c.high[h] | 1u << k);
        for (std::size_t l = 0; l < 16; ++l)
            if (set >> l & 1) c.low[l] = static_cast<std::uint8_t>(c.low[l] | 1u << k);
    }
    return c;
}
constexpr NibbleClasses kNibbleClasses = makeNibbleClasses();
static_assert(kNibbleClasses.fits);

struct StreamSsse3 {
    static void encode16(char* out, const std::uint8_t* in) { HexSsse3::encode16(out, in); }
    static std::uint64_t chunk64(char* hex, const std::uint8_t* in) { return chunk64In16s<StreamSsse3>(hex, in); }
    static std::uint64_t stops64(const std::uint8_t* in) { return stops64In16s<StreamSsse3>(in); }
    static __m128i table(const std::array<std::uint8_t, 16>& t) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data()));
    }
    static unsigned stops(const std::uint8_t* in) {
        const __m128i nibble = _mm_set1_epi8(0x0F);
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        __m128i hi = _mm_shuffle_epi8(table(kNibbleClasses.high), _mm_and_si128(_mm_srli_epi16(x, 4), nibble));
        __m128i lo = _mm_shuffle_epi8(table(kNibbleClasses.low), _mm_and_si128(x, nibble));
        __m128i none = _mm_cmpeq_epi8(_mm_and_si128(hi, lo), _mm_setzero_si128());
        return static_cast<unsigned>(_mm_movemask_epi8(none)) ^ 0xFFFFu;
    }
};

#endif

#ifdef VORN_HEX_AVX2

// AVX2: the SSSE3 unit's steps on 32 bytes at once.
struct StreamAvx2 {
    static void encode16(char* out, const std::uint8_t* in) { HexSsse3::encode16(out, in); }
    static __m256i table(const std::array<std::uint8_t, 16>& t) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())));
    }
    static std::uint32_t stops32(const std::uint8_t* in) {
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        __m256i hi = _mm256_shuffle_epi8(table(kNibbleClasses.high), _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
        __m256i lo = _mm256_shuffle_epi8(table(kNibbleClasses.low), _mm256_and_si256(x, nibble));
        __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(hi, lo), _mm256_setzero_si256());
        return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(none));
    }
    static std::uint64_t chunk64(char* hex, const std::uint8_t* in) {
        HexAvx2::encode32(hex, in);
        HexAvx2::encode32(hex + 96, in + 32);
        return stops64(in);
    }
    static std::uint64_t stops64(const std::uint8_t* in) {
        return std::uint64_t{stops32(in)} | std::uint64_t{stops32(in + 32)} << 32;
    }
};

#endif

// The stream is printed in chunks of up to kChunk image bytes. First every
// byte of the chunk (and the longest record's worth after it) is encoded into
// `hex`, and the bytes that end a run are marked in `stops`, sixteen at a
// time; then the records are walked, each run found from the marks in one
// scan of a word, and the text copied out between the labels and line ends.
constexpr std::int64_t kChunkHex = kStreamReach;  // bytes encoded per chunk
constexpr std::int64_t kChunk = kChunkHex - 32;
static_assert(kChunk % 64 == 0 && kLongestRecord <= 32);
// Text room a chunk needs at worst: a record of one byte per image byte, each
// with its label and line end, plus the scratch of a copy.
constexpr std::size_t kChunkRoom = (3 + kLabelSize + 1) * (kChunk + kLongestRecord) + 128;
static_assert(kChunkRoom <= Sink::kRoom);

struct ChunkText {
    alignas(16) char hex[3 * kChunkHex + 64];
    std::uint64_t stops[kChunk / 64 + 2];  // and a word after the chunk's end
};

// Copies the n characters at from to to: 16 at a time, the first `whole`
// always (so that short texts take no branch). Reads and writes up to
// max(whole, n + 47) bytes from either start; what lies past n is scratch.
template <std::int64_t whole>
char* copyText(char* to, const char* from, std::int64_t n) {
    static_assert(whole % 16 == 0);
    char* end = to + n;
    for (std::int64_t k = 0; k < whole; k += 16) std::memcpy(to + k, from + k, 16);
    for (to += whole, from += whole; to < end; to += 48, from += 48) {
        std::memcpy(to, from, 16);
        std::memcpy(to + 16, from + 16, 16);
        std::memcpy(to + 32, from + 32, 16);
    }
    return end;
}

// The 64 marks from bit i of the chunk's marks on.
inline std::uint64_t marksFrom(const std::uint64_t* stops, std::int64_t i) {
    const std::uint64_t* w = stops + i / 64;
    auto r = static_cast<unsigned>(i % 64);
    return w[0] >> r | (w[1] << 1) << (63 - r);
}

// streamTextWith with the unit `Unit`, its text into the room or, without
// one, the records only walked: the marks are the same, and so is every
// record's end. Runs carry no separators, so a run cut where a chunk ends and
// taken up again prints the same text.
template <class Unit, bool kPrinted>
std::int64_t streamRecords(SinkRoom* room, const std::uint8_t* b, std::int64_t size, std::int64_t p,
                           std::int64_t bound) {
    ChunkText chunk;
    while (p < bound && size - p >= kChunkHex) {
        const std::int64_t base = p;
        const std::int64_t n = bound - base < kChunk ? bound - base : kChunk;  // the chunk's bytes
        // One pass over the chunk, the text and the marks from the same loads.
        for (std::int64_t w = 0; w * 64 < kChunk; ++w) {
            if constexpr (kPrinted) chunk.stops[w] = Unit::chunk64(chunk.hex + 192 * w, b + base + 64 * w);
            else chunk.stops[w] = Unit::stops64(b + base + 64 * w);
        }
        if constexpr (kPrinted)
            for (std::int64_t i = kChunk; i < kChunkHex; i += 16) Unit::encode16(chunk.hex + 3 * i, b + base + i);
        // The chunk's end stops every run: the next chunk takes it up.
        chunk.stops[n / 64] = (n % 64 != 0 ? chunk.stops[n / 64] & ((std::uint64_t{1} << (n % 64)) - 1) : 0) |
                              std::uint64_t{1} << (n % 64);
        chunk.stops[n / 64 + 1] = 0;

        char* text = kPrinted ? room->need(kChunkRoom) : nullptr;
        const char* hex = chunk.hex;
        while (p - base < n) {
            const std::uint8_t c = b[p];
            const std::int64_t length = kOpcodes[c].length;
            if (length != 0) {
                if constexpr (kPrinted) {
                    std::memcpy(text, kLabelWords[c].data(), 8);
                    text = copyText<3 * kLongestRecord + 1>(text + kLabelSize, hex + 3 * (p - base), 3 * length);
                    *text++ = '\n';
                }
                p += length;
                continue;
            }
            if (c == 0xFC && !kTagLabels[b[p + 1]].empty()) break;
            // A run: the byte at p is in it whatever it is; it goes on up to
            // the next marked byte.
            std::int64_t i = p - base + 1;
            std::uint64_t marks = marksFrom(chunk.stops, i);
            while (marks == 0) {
                i += 64;
                marks = marksFrom(chunk.stops, i);
            }
            i += std::countr_zero(marks);
            if constexpr (kPrinted) text = copyText<96>(text, hex + 3 * (p - base), 3 * (i - (p - base)));
            p = base + i;
        }
        if constexpr (kPrinted) room->wrote(text);
        if (p - base < n) break;  // a polygon record
    }
    return p;
}

template <class Unit>
std::int64_t streamText(SinkRoom* room, const std::uint8_t* b, std::int64_t size, std::int64_t p, std::int64_t bound) {
    return room != nullptr ? streamRecords<Unit, true>(room, b, size, p, bound)
                           : streamRecords<Unit, false>(room, b, size, p, bound);
}

#endif // VORN_HEX_SSE2

} // namespace

} // namespace vorn
