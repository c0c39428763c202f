// The rules a VEX file's lines must pass before any of them reaches a shape
// file, shared by the rebuild and by vorn-mesh, so that vorn-mesh never shows
// what the rebuild would refuse.
//
// - One line per vertex: line k (from 1) is vertex k - 1. A line that is empty
//   or holds only space (isSpace) has no effect. A file with fewer lines than
//   its block has vertices, or with anything but space from line n + 1 on, has
//   lost or gained a line somewhere and is refused whole.
// - Three whole numbers: the line split at ',' as strtok splits it; each of
//   its first three fields is blanks, an optional sign, one or more digits
//   0-9, blanks. Fields after the third are not read.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/format.h"
#include "workfile/text.h"

// A file's lines against its vertex count n.
struct VexLineCount {
    std::int64_t lines = 0;     // every line, empty ones too
    std::int64_t lastText = 0;  // the number of the last line that holds more than space
};

// Whether the count fits a block of n vertices.
inline bool vexLinesFit(const VexLineCount& c, std::int64_t n) { return c.lines >= n && c.lastText <= n; }

// "PATH: L lines for N vertices (a line was deleted or added)": L is the number
// of lines when they are fewer than n, else the number up to the last line
// that holds anything.
std::string vexLineCountMessage(std::string_view path, const VexLineCount& c, std::int64_t n);

enum class VexLineForm { blank, numbers, malformed };

// One line read by the rule above. For numbers, value[i] is the field's value
// (held at +-2^40 once it passes it, so range tests stay exact) and written[i]
// its sign and digits as the line writes them.
struct VexLine3 {
    VexLineForm form = VexLineForm::blank;
    std::int64_t value[3] = {0, 0, 0};
    std::string_view written[3];
};
VexLine3 readVexLine(std::string_view line);

// "PATH line K: not three whole numbers x,y,z: TEXT", TEXT the line with bytes
// outside 0x20..0x7E as \xHH, cut after 60 bytes with "...".
std::string malformedLineMessage(std::string_view path, std::int64_t number, std::string_view line);

// `text` as a message shows it: bytes outside 0x20..0x7E as \xHH (upper-case
// hex), so nothing a file holds can move the cursor or end the line; cut
// after `limit` bytes with "...".
void appendShown(std::string& out, std::string_view text, std::size_t limit = std::string_view::npos);

// A VEX file's lines in one pass, numbered and split as forEachLine splits
// them (a byte order mark dropped, '\n' ends a line, one '\r' before it
// dropped). A line in the form the extraction writes, "x,y,z" each an optional
// sign and one to five digits, its values within -10000..10000, goes to
// plain(number, xyz) already read; every other line goes whole to
// other(number, line), for readVexLine and its messages. Either returning
// false ends the reading. No line is copied.
template <typename Plain, typename Other>
void forEachVexLine(std::string_view text, Plain plain, Other other);

namespace vexline_detail {

// The number at p (an optional sign, one to five digits) when at least eight
// bytes lie from p on, its value within -10000..10000: its value, and p moved
// past it. False leaves p anywhere.
inline bool plainNumber(const char*& p, std::int16_t& value) {
    // The digit tests below read the bytes in memory order as a little-endian
    // word; elsewhere every line takes the general reading.
    if constexpr (std::endian::native != std::endian::little) return false;
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    // The sign, if any, is byte 0: it is taken from the word, not read again,
    // so that finding where the number ends waits on one read only.
    const auto first = static_cast<std::uint8_t>(w);
    const bool negative = first == '-';
    const unsigned sign = negative || first == '+';
    // A byte is a digit when, its top bit clear, adding 0x50 sets the top bit
    // (it is at least '0') and adding 0x46 does not (it is at most '9'); no
    // sum carries into the next byte. The first other byte after the sign
    // ends the number; the top bit of the word stops the count at seven.
    constexpr std::uint64_t kTop = 0x8080808080808080ULL, kLow = 0x0F0F0F0F0F0F0F0FULL;
    std::uint64_t low7 = w & ~kTop;
    std::uint64_t other = (~(low7 + 0x5050505050505050ULL) | (low7 + 0x4646464646464646ULL) | w) & kTop;
    other = other >> (8 * sign) | std::uint64_t{1} << 63;
    const auto digits = static_cast<unsigned>(std::countr_zero(other)) / 8;
    if (digits - 1 > 4) return false;  // one to five digits
    // The digits moved to the top bytes (zeros before them), then summed in
    // pairs, fours and eights.
    std::uint64_t d = (w >> (8 * sign) & kLow) << (64 - 8 * digits);
    d = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFULL;
    d = (d * 100 + (d >> 16)) & 0x0000FFFF0000FFFFULL;
    d = (d * 10000 + (d >> 32)) & 0xFFFFFFFFULL;
    if (d > static_cast<std::uint64_t>(kPlausible)) return false;
    p += sign + digits;
    auto v = static_cast<std::int32_t>(d);
    value = static_cast<std::int16_t>(negative ? -v : v);
    return true;
}

// The longest plain line with its line end, and the eight bytes the last
// number's read looks at: a plain line is read only when this many bytes lie
// from its start on.
inline constexpr std::ptrdiff_t kPlainReach = 3 * 7 + 8;

} // namespace vexline_detail

template <typename Plain, typename Other>
void forEachVexLine(std::string_view text, Plain plain, Other other) {
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    const char* p = text.data();
    const char* const end = p + text.size();
    for (std::int64_t number = 1; p < end; ++number) {
        const char* start = p;
        if (end - p >= vexline_detail::kPlainReach) {
            std::int16_t xyz[3];
            bool ok = vexline_detail::plainNumber(p, xyz[0]) && *p++ == ',' && vexline_detail::plainNumber(p, xyz[1]) &&
                      *p++ == ',' && vexline_detail::plainNumber(p, xyz[2]);
            if (ok && (*p == '\n' || (p[0] == '\r' && p[1] == '\n'))) {
                p += *p == '\r' ? 2 : 1;
                if (!plain(number, xyz)) return;
                continue;
            }
        }
        const void* lf = std::memchr(start, '\n', static_cast<std::size_t>(end - start));
        const char* stop = lf != nullptr ? static_cast<const char*>(lf) : end;
        std::string_view line(start, static_cast<std::size_t>(stop - start));
        if (line.ends_with('\r')) line.remove_suffix(1);
        p = lf != nullptr ? stop + 1 : end;
        if (!other(number, line)) return;
    }
}
