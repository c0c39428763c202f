/*
 * Builds the HTML pages piece by piece, each function appending to a string that the caller owns
 * and passes along. Free text goes through appendHtml for markup, while coordinates and indices
 * are packed into little-endian bytes and written as base64 strings inside the page's JSON. The
 * calls must follow the order of the document: pageHead first, since it overwrites the string,
 * then pageViewer, pageScript and the caller's own sections, and pageEnd last. The JSON is built
 * apart, opened by pageDataStart and filled by appendDrawing, before pageScript embeds it.
 */
#include "mesh/page/page.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "workfile/text.h"

namespace vorn {

namespace {

// Indexed by a six-bit value, 0 to 63, so the order of the characters is the encoding itself.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the bytes as a quoted base64 string and returns its length with any '=' padding counted.
// An empty list gives "" and 0.
std::size_t appendBase64(std::string& s, const std::vector<std::uint8_t>& bytes) {
    s += '"';
    const std::size_t start = s.size();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, read as four six-bit digits from the top: bytes 1, 2, 3 give
        // 0x010203, digits 0, 16, 8, 3, so "AQID".
        std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16 | static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
                          bytes[i + 2];
        // No mask is needed here: v has at most 24 bits, so this shift leaves a value below 64.
        s += kBase64[v >> 18];
        s += kBase64[(v >> 12) & 63];
        s += kBase64[(v >> 6) & 63];
        s += kBase64[v & 63];
    }
    // One or two bytes are left over. The missing ones count as zero bits and '=' fills the group
    // up to four characters: a lone 0xFF gives digits 63 and 48, so "/w==".
    if (i < bytes.size()) {
        std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        s += kBase64[v >> 18];
        s += kBase64[(v >> 12) & 63];
        s += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
        s += '=';
    }
    const std::size_t digits = s.size() - start;
    s += '"';
    return digits;
}

// Text escaped for HTML, between two pieces of markup.
void appendHtmlIn(std::string& s, std::string_view open, std::string_view text, std::string_view close) {
    s += open;
    appendHtml(s, text);
    s += close;
}

// Appends the low `bytes` bytes of v, lowest first, and drops the higher ones without a check, so
// the caller picks a width that holds the value. Negative numbers survive in two's complement: -2
// in two bytes is FE FF, which reads back as -2 in a signed 16-bit integer.
void putLittle(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

} // namespace

void appendHtml(std::string& s, std::string_view text) {
    // Most names and notes are printable ASCII with nothing to escape: their
    // own pictures, copied whole.
    if (plainAscii(text, "&<>\"'")) {
        s.append(text);
        return;
    }
    // A single pass from the source text to s, so the '&' of an entity just written is not escaped
    // again.
    for (char c : withControlPictures(text)) {
        switch (c) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '"': s += "&quot;"; break;
        case '\'': s += "&#39;"; break;
        default: s += c;
        }
    }
}

// Both ends of the range count as narrow, -32768 and 32767, and so does an empty list. One
// coordinate outside it makes the whole list wide, since a list is written at one width.
bool coordinatesNarrow(const std::vector<std::array<std::int32_t, 3>>& vertices) {
    return std::all_of(vertices.begin(), vertices.end(), [](const std::array<std::int32_t, 3>& v) {
        return std::all_of(v.begin(), v.end(), [](std::int32_t c) { return c >= INT16_MIN && c <= INT16_MAX; });
    });
}

// `narrow` must be true only where coordinatesNarrow holds for these vertices; otherwise the upper
// 16 bits are lost. A vertex takes 6 or 12 bytes, thus 8 or 16 digits with no padding.
std::size_t appendCoordinates(std::string& s, const std::vector<std::array<std::int32_t, 3>>& vertices, bool narrow) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(vertices.size() * (narrow ? 6 : 12));
    for (const auto& v : vertices)
        for (std::int32_t c : v) putLittle(bytes, static_cast<std::uint32_t>(c), narrow ? 2 : 4);
    return appendBase64(s, bytes);
}

// With `wide` false each vertex number must be below 65536: 65536 itself would be written as 0 and
// point at another vertex.
std::size_t appendTriangles(std::string& s, const std::vector<std::array<std::uint32_t, 3>>& triangles, bool wide) {
    const int width = wide ? 4 : 2;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(triangles.size() * 3 * static_cast<std::size_t>(width));
    for (const auto& t : triangles)
        for (std::uint32_t i : t) putLittle(bytes, i, width);
    return appendBase64(s, bytes);
}

// Each edge packs two vertex numbers into 64 bits, the first in the upper half: 0x0000000200000005
// is written as 2, then 5. The limit on vertex numbers is the same as for triangles.
std::size_t appendEdges(std::string& s, const std::vector<std::uint64_t>& edges, bool wide) {
    const int width = wide ? 4 : 2;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(edges.size() * 2 * static_cast<std::size_t>(width));
    for (std::uint64_t e : edges) {
        putLittle(bytes, static_cast<std::uint32_t>(e >> 32), width);
        putLittle(bytes, static_cast<std::uint32_t>(e & 0xFFFFFFFF), width);
    }
    return appendBase64(s, bytes);
}

// The leading space lets calls follow one another inside a tag. The name is written unescaped, so
// it has to be a plain attribute name.
void appendAttribute(std::string& s, std::string_view name, std::int64_t value) {
    s += ' ';
    s += name;
    s += "=\"";
    appendNum(s, value);
    s += '"';
}

// Only exactly 1 takes the singular; 0 reads as "0 vertices".
void appendCount(std::string& s, std::int64_t n, std::string_view one, std::string_view many) {
    appendNum(s, n);
    s += ' ';
    s += n == 1 ? one : many;
}

void appendPoint(std::string& s, const std::array<std::int32_t, 3>& v) {
    appendNum(s, v[0]);
    s += ',';
    appendNum(s, v[1]);
    s += ',';
    appendNum(s, v[2]);
}

// The leading comma needs an earlier field in the object, and the closing brace is left to the
// caller. Neither `narrow` nor `wide` is recorded here, though a reader needs both to decode the
// arrays.
std::size_t appendDrawing(std::string& json, const std::vector<std::array<std::int32_t, 3>>& vertices, bool narrow,
                          const std::vector<std::array<std::uint32_t, 3>>& triangles,
                          const std::vector<std::uint64_t>& edges, bool wide) {
    json += ',';
    appendJsonKey(json, "v");
    std::size_t digits = appendCoordinates(json, vertices, narrow);
    json += ',';
    appendJsonKey(json, "t");
    digits += appendTriangles(json, triangles, wide);
    json += ',';
    appendJsonKey(json, "e");
    return digits + appendEdges(json, edges, wide);
}

std::string cutNote(const PageLimits& limits) {
    return "The page holds at most " + std::to_string(limits.triangles) + " triangles and " +
           std::to_string(limits.edges) + " edges in all: some faces or edges of this block are not drawn.";
}

std::string verticesNote(const PageLimits& limits) {
    return "The page holds at most " + std::to_string(limits.vertices) +
           " vertices in all: this block is not in the 3D view.";
}

// Needs first < count, or the unsigned subtraction wraps. With first 3 and count 4 the note ends
// "block 3 (1 of 4) is not on it"; no full stop is added.
std::string leftOutNote(const PageLimits& limits, std::size_t first, std::size_t count) {
    std::string s = "The page holds at most " + std::to_string(limits.text) + " bytes of text about its blocks in all: ";
    std::string share = " (" + std::to_string(count - first) + " of " + std::to_string(count) + ")";
    if (first + 1 == count) return s + "block " + std::to_string(first) + share + " is not on it";
    return s + "blocks " + std::to_string(first) + " to " + std::to_string(count - 1) + share + " are not on it";
}

// Assigns to s, so anything already in it is lost. `what` follows the heading in the title with no
// separator, so it brings its own, and it does not appear in the visible heading.
void pageHead(std::string& s, std::string_view heading, std::string_view what) {
    s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    appendHtml(s, heading);
    appendHtml(s, what);
    s += "</title>\n<style>";
    s += kPageStyle;
    // Without a script the controls would do nothing: they are not shown.
    s += "</style>\n<noscript><style>.needs-js{display:none!important}</style></noscript>\n</head>\n<body>\n";
    appendHtmlIn(s, "<h1>", heading, "</h1>\n");
}

void pageNote(std::string& s, std::string_view text) { appendHtmlIn(s, "<p class=\"note\">", text, "</p>\n"); }

// Elements of class needs-js are hidden by the rule pageHead writes when scripts are off; the
// noscript paragraph then tells the reader what still works. `comparison` adds the two controls
// about changes and fits the fallback texts to the page.
void pageViewer(std::string& s, bool comparison) {
    s += "<noscript><p class=\"noscript\">The 3D view, its search and its controls need JavaScript, which is off "
         "for this page; ";
    s += comparison ? "the tables below list every moved vertex and every block."
                    : "the three views of each block below work without it.";
    s += "</p></noscript>\n"
         "<div class=\"bar needs-js\">"
         "<label><input type=\"checkbox\" id=\"wire\"> wireframe (W)</label>"
         "<label><input type=\"checkbox\" id=\"xray\"> see-through (X)</label>"
         "<label><input type=\"checkbox\" id=\"points\"> vertices</label>"
         "<label><input type=\"checkbox\" id=\"numbers\"> numbers</label>"
         "<label><input type=\"checkbox\" id=\"floor\"> floor grid</label>"
         "<label><input type=\"checkbox\" id=\"backs\"> back faces darker</label>"
         "<label><input type=\"checkbox\" id=\"dark\"> dark</label>";
    if (comparison) {
        s += "<label><input type=\"checkbox\" id=\"marks\"> marks of the moves</label>"
             "<label><input type=\"checkbox\" id=\"changed\"> only changed blocks</label>";
    }
    s += 
         "<button type=\"button\" id=\"reset\">Reset view (Home)</button>"
         "<button type=\"button\" id=\"full\">Fullscreen</button></div>\n"
         "<details id=\"legend-box\" class=\"needs-js\" open><summary>blocks</summary><div id=\"legend\"></div>"
         "</details>\n"
         "<div id=\"stage\" class=\"needs-js\"><div class=\"find-row\"><form id=\"find\"><input type=\"text\" "
         "id=\"query\" placeholder=\"block 1 vertex 5, VEX file and line, or x,y,z\" aria-label=\"find a vertex\">"
         "<button>Find</button></form><span id=\"status\" role=\"status\" aria-live=\"polite\"></span></div>"
         "<div id=\"scene\"><canvas id=\"view3d\" tabindex=\"0\" role=\"application\" aria-label=\"3D view of the "
         "model: arrow keys turn it, Shift and the arrow keys pan, + and - zoom, 1, 3 and 7 look from the front, the "
         "side and the top, 5 gives perspective\"></canvas>"
         "<div id=\"labels\" aria-hidden=\"true\"></div><div id=\"tip\" hidden></div><svg id=\"gizmo\" "
         "viewBox=\"-50 -50 100 100\" role=\"group\" aria-label=\"axes: each end looks along its axis\"></svg>"
         "<div id=\"notes\"></div>"
         "<p id=\"nogl\">This browser gives the page no WebGL, so the 3D view is not shown. The search still works";
    // Continues the sentence left open just above, which is why both endings start with a
    // semicolon.
    s += comparison ? "; the tables below list every moved vertex and every block." : "; the views below show every block.";
    s += "</p></div>\n<div id=\"info\" aria-live=\"polite\"></div></div>\n"
         "<p class=\"help needs-js\">Drag to turn, wheel or pinch to zoom towards the pointer, right-drag or shift-drag to "
         "pan. Hover a vertex for its block, VEX line and coordinates; click it to select it, shift-click (or a long "
         "press) a second one to measure between them. F or a double-click frames the selection or a block, Home "
         "resets the view, Esc clears the selection, 1, 3 and 7 look from the front, the side and the top, as do the "
         "axes in the corner, and 5 goes back to perspective. In the view, the arrow keys turn, Shift and the arrow "
         "keys pan, + and - zoom. Labels read block:vertex. The address names the selected vertex: a link to it.</p>\n";
}

// Ends after a comma with the object open, so the caller must add at least one more field and the
// closing brace.
std::string pageDataStart(std::string_view kind, std::string_view title) {
    std::string json = "{";
    appendJsonField(json, "kind", kind);
    json += ',';
    // The title is free text that ends up inside a script element, hence the form for page data.
    appendJsonField(json, "title", title, JsonFor::page);
    json += ',';
    return json;
}

// The data element comes before the script because an inline script runs as soon as the parser
// reaches it, when later elements do not exist yet.
void pageScript(std::string& s, std::string_view json) {
    s += "<script type=\"application/json\" id=\"vorn-data\">";
    // Copied without HTML escaping, because entities are not decoded inside a script element. The
    // JSON must therefore hold no "</script", which would end the element early.
    s += json;
    s += "</script>\n<script>";
    s += kPageScript;
    s += "</script>\n";
}

// Closes what pageHead opened.
void pageEnd(std::string& s) { s += "</body>\n</html>\n"; }

} // namespace vorn
