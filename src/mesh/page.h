// The parts both pages share: text made safe for where it goes, coordinate and
// index arrays for the page's script, and the 3D view with its controls.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

// Text as a page shows it: bytes that are not UTF-8 become U+FFFD, control
// characters (U+0000..U+001F, U+007F) their pictures U+2400..U+241F, U+2421,
// so a name can neither break the page nor hide what it holds.
std::string shownText(std::string_view text);

// shownText(text) for HTML text and attribute values: & < > " ' escaped.
void appendHtml(std::string& s, std::string_view text);

// shownText(text) as a JSON string inside a <script> element: besides the
// JSON escapes, < > & and U+2028, U+2029 are written as \uXXXX, so no text
// ends the element or the script's string.
void appendJsonString(std::string& s, std::string_view text);

// A JSON string of the base64 of little-endian values: coordinates x,y,z as
// 16-bit (narrow) or 32-bit integers, indices as 16-bit (wide == false) or
// 32-bit integers. Coordinates are narrow when all fit 16 bits, as every
// coordinate of a shape file does.
bool coordinatesNarrow(const std::vector<std::array<std::int32_t, 3>>& vertices);
void appendCoordinates(std::string& s, const std::vector<std::array<std::int32_t, 3>>& vertices, bool narrow);
void appendIndices(std::string& s, const std::vector<std::uint32_t>& indices, bool wide);

// The triangles a polygon of `count` corners (vertex numbers inside its
// block) is drawn with: a fan from its first corner. Each goes to fn with its
// corners ascending, as the page keeps each triangle once whatever its
// winding; triangles with a repeated corner show nothing and are left out.
template <typename Index, typename Fn>
void forEachTriangle(const Index* corners, std::size_t count, Fn fn) {
    for (std::size_t i = 1; i + 1 < count; ++i) {
        std::array<std::uint32_t, 3> t = {static_cast<std::uint32_t>(corners[0]), static_cast<std::uint32_t>(corners[i]),
                                          static_cast<std::uint32_t>(corners[i + 1])};
        if (t[0] > t[1]) std::swap(t[0], t[1]);
        if (t[1] > t[2]) std::swap(t[1], t[2]);
        if (t[0] > t[1]) std::swap(t[0], t[1]);
        if (t[0] != t[1] && t[1] != t[2]) fn(t);
    }
}

// The page's script (the files of the 3D view joined at build time) and its
// style, put into the program at build time.
extern const std::string_view kPageScript;
extern const std::string_view kPageStyle;

// The start of a page up to and including <body>.
void pageHead(std::string& s, std::string_view title);

// The 3D view: legend, search, toggles, the canvas and the vertex shown,
// with the text that says what needs JavaScript or WebGL.
void pageViewer(std::string& s, bool comparison);

// The data island (a JSON object the caller built) and the script, right
// after pageViewer: the 3D view starts while the rest of the page loads.
void pageScript(std::string& s, std::string_view json);

// The end of the page.
void pageEnd(std::string& s);
