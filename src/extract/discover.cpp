#include "extract/discover.h"

#include <string_view>

#include "driver/helpers.h"

namespace {

bool outOfRange(const std::uint8_t* b, std::int64_t q) {
    std::int32_t v = hex2xyz(b[q], b[q + 1]);
    return v > 10000 || v < -10000;
}

void printBlockLine(Run& run, std::int32_t j, std::int64_t h) {
    Sink& out = run.out;
    auto row = static_cast<std::size_t>(j);
    out.num(j);
    out.put(':');
    out.hexRun(run.shbuf.data() + h + 1, 6);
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
        const std::uint8_t* b = run.shbuf.data();
        std::int64_t q = start;
        std::int64_t last = std::int64_t{run.size} - 2;  // a coordinate needs two bytes
        while (q <= last && !outOfRange(b, q)) q += 2;
        cursor.from[a] = start;
        cursor.bad[a] = q <= last ? q : run.size;
    }
    return cursor.bad[a] >= end ? 1 : 0;
}

void discover(Run& run) {
    const std::uint8_t* b = run.shbuf.data();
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
        if ((b[h] != 0x00 && b[h] != 0x1E) || b[h + 1] != 0x82 || b[h + 2] != 0x00) continue;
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
