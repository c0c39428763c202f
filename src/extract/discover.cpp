#include "extract/discover.h"

#include <bit>
#include <cstring>
#include <string_view>


namespace {

// A coordinate outside -10000..10000: with the two bytes read as an unsigned
// 16-bit value u, (u + 10000) mod 65536 lies above 20000.
bool outOfRange(const std::uint8_t* b, std::int64_t q) {
    auto shifted = static_cast<std::uint16_t>(b[q] + 256 * b[q + 1] + 10000);
    return shifted > 20000;
}

// The first out-of-range coordinate at q, q + 2, ..., or the image size when
// there is none.
[[gnu::noinline]] std::int64_t firstBad(const std::uint8_t* b, std::int64_t q, std::int64_t size) {
    std::int64_t last = size - 2;  // a coordinate needs two bytes
    // Sixteen coordinates at a time while they lie inside the image: the
    // fixed-width test has no early exit, so it runs as vector code.
    while (last - q >= 30) {
        bool any = false;
        for (int i = 0; i < 32; i += 2) any |= outOfRange(b, q + i);
        if (any) break;
        q += 32;
    }
    while (q <= last && !outOfRange(b, q)) q += 2;
    return q <= last ? q : size;
}

// Offset 0..7 of the first 0x82 among the eight bytes at p, or 8 when there is
// none: a byte equal to 0x82 becomes zero, and the word test sets the top bit
// of exactly the zero bytes, without a branch per byte.
int first82(const std::uint8_t* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, 8);
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    std::uint64_t x = w ^ 0x8282828282828282ULL;
    std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    if (zero == 0) return 8;
    if constexpr (std::endian::native == std::endian::little) return std::countr_zero(zero) / 8;
    else return std::countl_zero(zero) / 8;
}

void printBlockLine(Run& run, std::int32_t j, std::int64_t h) {
    Sink& out = run.out;
    auto row = static_cast<std::size_t>(j);
    out.num(j);
    out.put(':');
    out.hexRun(imageBytes(run) + h + 1, 6);
    out.put("\t(");
    out.num(run.size_cod[row]);
    out.put(")\t[");
    out.num(run.start_cod[row]);
    out.put(" - ");
    out.num(run.end_cod[row]);
    out.put("]\n");
}

} // namespace

int preexam(const Run& run, Preexam& cursor, std::int32_t position, std::int32_t count) {
    std::int64_t start = std::int64_t{position} + 6;
    std::int64_t end = start + 6 * std::int64_t{count};
    if (count == 0) return 1;
    int a = static_cast<int>(start & 1);
    // The cursor knows the first bad coordinate at or after `from`; a start
    // past it needs a new search, which never covers a byte twice.
    if (cursor.from[a] < 0 || start > cursor.bad[a]) {
        cursor.from[a] = start;
        cursor.bad[a] = firstBad(imageBytes(run), start, run.size);
    }
    return cursor.bad[a] >= end ? 1 : 0;
}

void discover(Run& run) {
    const std::uint8_t* b = imageBytes(run);
    const std::int64_t size = run.size;

    // Marker scan: every 2E 50 49 43 lying wholly inside the image.
    std::string_view image(reinterpret_cast<const char*>(b), static_cast<std::size_t>(size));
    for (std::size_t p = image.find(".PIC"); p != std::string_view::npos; p = image.find(".PIC", p + 1)) {
        run.loc_pic.push_back(static_cast<std::int32_t>(p));
        ++run.count_pic;
    }

    // Block scan from the first marker (or 0). A header needs its seven bytes
    // and its whole vertex list inside the image.
    Preexam cursor;
    std::int64_t s = run.loc_pic.empty() ? 0 : run.loc_pic[0];
    for (std::int64_t h = s; size - h >= 7; ++h) {
        // Every header has 0x82 in its second byte: go to the next one that can
        // open a header (h + 1 <= size - 6), looking at the next eight bytes
        // first (dense candidates), then with memchr.
        std::int64_t k = h + 1;
        int d = size - 6 - k >= 7 ? first82(b + k) : 8;
        if (d < 8) {
            k += d;
        } else {
            const void* next = std::memchr(b + k, 0x82, static_cast<std::size_t>(size - 6 - k + 1));
            if (next == nullptr) break;
            k = static_cast<const std::uint8_t*>(next) - b;
        }
        h = k - 1;
        if ((b[h] != 0x00 && b[h] != 0x1E) || b[h + 2] != 0x00) continue;
        std::int32_t n = b[h + 3] + 256 * b[h + 4];
        if (size - (h + 7) < 6 * std::int64_t{n}) continue;
        if (!preexam(run, cursor, static_cast<std::int32_t>(h + 1), n)) continue;

        run.loc_cod.push_back(static_cast<std::int32_t>(h + 1));
        run.size_cod.push_back(n);
        run.start_cod.push_back(static_cast<std::int32_t>(h + 7));
        run.end_cod.push_back(static_cast<std::int32_t>(h + 7 + 6 * std::int64_t{n}));
        printBlockLine(run, run.count_cod, h);
        ++run.count_cod;
    }
}
