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

#include "extract/records.h"
#include "extract/stream.h"
#include "platform/hexsimd.h"
#include "platform/sink.h"

// An opcode record's text is encoded in two whole steps of sixteen bytes.
static_assert(kStreamReach >= 32 && kLongestRecord <= 32);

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
struct StreamSse2 {
    static void encode16(char* out, const std::uint8_t* in) { HexSse2::encode16(out, in); }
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

#endif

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

// Text room one step needs: a label, two steps of 48 characters with their
// scratch, and a line end.
constexpr std::size_t kStepRoom = kLabelSize + 2 * 48 + kHexSlack + 1 + 8;

// streamTextWith with the unit `Unit`. Runs carry no separators, so a run cut
// where a step ends and taken up again prints the same text.
template <class Unit>
std::int64_t streamText(SinkRoom& room, const std::uint8_t* b, std::int64_t size, std::int64_t p, std::int64_t bound) {
    char* text = room.need(kStepRoom);
    char* end = room.end();
    while (p < bound && size - p >= kStreamReach) {
        if (static_cast<std::size_t>(end - text) < kStepRoom) {
            room.wrote(text);
            text = room.need(kStepRoom);
            end = room.end();
        }
        const std::uint8_t c = b[p];
        const std::int64_t length = kOpcodes[c].length;
        if (length != 0) {
            std::memcpy(text, kLabelWords[c].data(), 8);
            Unit::encode16(text + kLabelSize, b + p);
            if (length > 16) Unit::encode16(text + kLabelSize + 48, b + p + 16);
            text += static_cast<std::int64_t>(kLabelSize) + 3 * length;
            *text++ = '\n';
            p += length;
            continue;
        }
        if (c == 0xFC && !kTagLabels[b[p + 1]].empty()) break;
        // A run: the byte at p is in it whatever it is; it goes on up to the
        // first byte that ends a run, or the bound.
        unsigned keep = ~1u;
        for (;;) {
            Unit::encode16(text, b + p);
            unsigned ends = (Unit::stops(b + p) & keep) | 1u << 16;
            keep = ~0u;
            auto took = static_cast<std::int64_t>(std::countr_zero(ends));
            if (took > bound - p) took = bound - p;
            text += 3 * took;
            p += took;
            if (took < 16 || p >= bound || size - p < kStreamReach ||
                static_cast<std::size_t>(end - text) < 48 + kHexSlack)
                break;
        }
    }
    room.wrote(text);
    return p;
}

} // namespace
