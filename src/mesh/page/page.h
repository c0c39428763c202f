// The parts both pages share: text made safe for where it goes, coordinate and
// index arrays for the page's script, and the 3D view with its controls.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "mesh/base/json_text.h"

namespace vorn {

// Text as a page shows it (withControlPictures) for HTML text and attribute
// values: & < > " ' escaped. In the page's data its strings are
// appendJsonText(s, text, JsonFor::page).
void appendHtml(std::string& s, std::string_view text);

// A JSON string of the base64 of little-endian values: coordinates x,y,z as
// 16-bit (narrow) or 32-bit integers; triangles as their three and edges as
// their two vertex numbers, 16-bit (wide == false) or 32-bit. Coordinates are
// narrow when all fit 16 bits, as every coordinate of a shape file does.
// Each returns the base64 digits it wrote (its quotes not counted).
bool coordinatesNarrow(const std::vector<std::array<std::int32_t, 3>>& vertices);
std::size_t appendCoordinates(std::string& s, const std::vector<std::array<std::int32_t, 3>>& vertices, bool narrow);
std::size_t appendTriangles(std::string& s, const std::vector<std::array<std::uint32_t, 3>>& triangles, bool wide);
std::size_t appendEdges(std::string& s, const std::vector<std::uint64_t>& edges, bool wide);

// An attribute of an HTML element with a number for its value: ` name="N"`.
void appendAttribute(std::string& s, std::string_view name, std::int64_t value);

// A count and what it counts: "1 vertex", "2 vertices".
void appendCount(std::string& s, std::int64_t n, std::string_view one, std::string_view many);

// A vertex as the page's text shows it: x,y,z.
void appendPoint(std::string& s, const std::array<std::int32_t, 3>& v);

// A block's drawing in its object of the page's data: "v" its vertices, "t"
// its triangles and "e" its edges, each field after a ','. Returns the base64
// digits written.
std::size_t appendDrawing(std::string& json, const std::vector<std::array<std::int32_t, 3>>& vertices, bool narrow,
                          const std::vector<std::array<std::uint32_t, 3>>& triangles,
                          const std::vector<std::uint64_t>& edges, bool wide);

// The triangles a polygon of `count` corners (vertex numbers inside its
// block) is drawn with: a fan from its first corner. Each goes to fn turned
// so that its smallest corner comes first, its winding kept (the page shades
// the side it faces), so the page keeps each triangle once for each way it
// is wound; triangles with a repeated corner show nothing and are left out.
// `corners` is anything read by position: a pointer or a packed span.
template <typename Corners, typename Fn>
void forEachTriangle(const Corners& corners, std::size_t count, Fn fn) {
    for (std::size_t i = 1; i + 1 < count; ++i) {
        std::array<std::uint32_t, 3> t = {static_cast<std::uint32_t>(corners[0]), static_cast<std::uint32_t>(corners[i]),
                                          static_cast<std::uint32_t>(corners[i + 1])};
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
        while (t[0] > t[1] || t[0] > t[2]) std::rotate(t.begin(), t.begin() + 1, t.end());
        fn(t);
    }
}

// A page draws at most this many distinct triangles and edges and holds at
// most this many vertices, in all its blocks together, so its size and the
// memory that builds it stay bounded whatever the files hold. The blocks take
// their share in order; a block that loses some says so on the page.
//
// The text of each block (its section or table row, its notes, its entry in
// the page's data apart from the coordinates, triangles and edges) takes
// from `text`, in bytes: the first block whose text does not fit, and every
// block after it, are not on the page, which says so once. With the other
// budgets full (44.8 MB at most, as 32-bit numbers) the page stays under
// 64 MB.
struct PageLimits {
    std::size_t triangles = std::size_t{1} << 20;
    std::size_t edges = std::size_t{1} << 20;
    std::size_t vertices = std::size_t{1} << 20;
    std::size_t text = std::size_t{18} << 20;
};

// The notes of a block that lost triangles or edges, or all its vertices.
std::string cutNote(const PageLimits& limits);
std::string verticesNote(const PageLimits& limits);

// The note of a page that leaves out blocks `first` to `count` - 1 of
// `count`: "The page holds at most 18874368 bytes of text about its blocks
// in all: blocks 40000 to 299999 (260000 of 300000) are not on it".
std::string leftOutNote(const PageLimits& limits, std::size_t first, std::size_t count);

// The distinct items (triangles or edges) of one block, within what is left
// of the page's budget. Repeats are dropped whenever the list has doubled,
// so it holds at most about twice its distinct items, however many lines
// repeat them. Where the items of a block have few possible values (a small
// block), one bit per value drops each repeat as it comes instead, so the
// list holds distinct items only and is sorted once, at the end.
template <typename T>
struct Distinct {
    std::vector<T> items;
    std::size_t kept = 0;  // distinct items after the last compaction
    bool cut = false;      // the budget ran out
    std::vector<std::uint64_t> seen;  // a bit per possible value, when there are few
};

// The most values a block's bits cover: 2 MiB of bits.
inline constexpr std::uint64_t kSeenValues = std::uint64_t{1} << 24;

// Gives d a bit per value when its items, `corners` vertex numbers below n
// each (their value: the numbers' digits in base n), have at most
// kSeenValues values.
template <typename T>
void bitsForValues(Distinct<T>& d, std::uint64_t n, int corners) {
    std::uint64_t values = 1;
    for (int i = 0; i < corners; ++i) {
        if (n != 0 && values > kSeenValues / n) return;
        values *= n;
    }
    d.seen.assign(static_cast<std::size_t>((values + 63) / 64), 0);
}

template <typename T>
void compactDistinct(Distinct<T>& d) {
    std::sort(d.items.begin(), d.items.end());
    d.items.erase(std::unique(d.items.begin(), d.items.end()), d.items.end());
    d.kept = d.items.size();
}

// Adds `item`, whose value is `value` (below the count given to
// bitsForValues), unless it is a repeat or the budget is spent.
template <typename T>
void addDistinct(Distinct<T>& d, const T& item, std::size_t budget, std::uint64_t value) {
    if (d.cut) return;
    if (!d.seen.empty()) {
        std::uint64_t& word = d.seen[static_cast<std::size_t>(value >> 6)];
        const std::uint64_t bit = std::uint64_t{1} << (value & 63);
        if ((word & bit) != 0) return;
        if (d.items.size() >= budget) {
            d.cut = true;
            return;
        }
        word |= bit;
        d.items.push_back(item);
        return;
    }
    d.items.push_back(item);
    if (d.items.size() < 2 * d.kept + 4096) return;
    compactDistinct(d);
    if (d.kept >= budget) {
        d.items.resize(budget);
        d.kept = budget;
        d.cut = true;
    }
}

// The list without repeats, sorted, within the budget, which it then takes
// from.
template <typename T>
void finishDistinct(Distinct<T>& d, std::size_t& budget) {
    std::vector<std::uint64_t>().swap(d.seen);
    compactDistinct(d);
    if (d.kept > budget) {
        d.items.resize(budget);
        d.kept = budget;
        d.cut = true;
    }
    budget -= d.kept;
}

// The page's script (the files of the 3D view joined at build time) and its
// style, put into the program at build time.
extern const std::string_view kPageScript;
extern const std::string_view kPageStyle;

// s made the start of a page, up to and including its heading: the title is
// the heading and then `what`.
void pageHead(std::string& s, std::string_view heading, std::string_view what);

// A note of the page, its text escaped.
void pageNote(std::string& s, std::string_view text);

// The 3D view: legend, search, toggles, the canvas and the vertex shown,
// with the text that says what needs JavaScript or WebGL.
void pageViewer(std::string& s, bool comparison);

// The start of a page's data, up to the comma after its title:
// {"kind":KIND,"title":TITLE,
std::string pageDataStart(std::string_view kind, std::string_view title);

// The data island (a JSON object the caller built) and the script, right
// after pageViewer: the 3D view starts while the rest of the page loads.
void pageScript(std::string& s, std::string_view json);

// The end of the page.
void pageEnd(std::string& s);

} // namespace vorn
