/*
 * Builds an HTML page that shows each block of a work set as three flat SVG drawings, with its
 * styles inside the page. For a block, the counts and notes are written first; then one frame is
 * computed from all its vertices, and each view projects them to whole-number points. The edges
 * and the dots are drawn from that same list of points, which is indexed by vertex number. Blocks
 * with too many dots or distinct segments go through a raster instead, which bounds the size of
 * the drawing.
 */
#include "mesh/view.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/fileio.h"

namespace {

// Each view is a square of kSpan units inside a margin; rasters use cells of
// kCell units.
constexpr std::int64_t kSpan = 400;
constexpr std::int64_t kMargin = 16;
constexpr std::int64_t kShown = 300;  // pixels a view takes on the page
// With the values above the box is 432 units wide and is shown at 300 pixels, so one unit is about
// 0.7 pixel.
constexpr std::int64_t kBox = kSpan + 2 * kMargin;
constexpr std::int64_t kCell = 2;
// The division rounds up so that the cells cover the whole box even if its size is not a multiple
// of kCell; here it gives 216.
constexpr std::int64_t kCells = (kBox + kCell - 1) / kCell;

struct Point {
    std::int64_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// The three orthographic views: the axes drawn right and up.
struct ViewAxes {
    // Indices into a vertex's coordinates, 0 to 2; kAxisNames is read with the same indices for
    // the caption.
    int right, up;
    const char* label;
};
constexpr std::array<ViewAxes, 3> kViews = {{{0, 1, "x\u2013y"}, {0, 2, "x\u2013z"}, {1, 2, "y\u2013z"}}};
constexpr const char* kAxisNames[3] = {"x", "y", "z"};

// Works character by character on the input, so the ampersand of an entity it has just written is
// not escaped again. The single quote passes unchanged, so the result suits element content and
// attributes in double quotes.
void appendEscaped(std::string& s, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '"': s += "&quot;"; break;
        default: s += c;
        }
    }
}

// One scale for the three views of a block, so their proportions compare;
// each view is centred on its own axes.
struct Frame {
    // Drawing units for one model unit.
    double scale = 1;
    // The middle of the block's range on each axis, which project places at the centre of the
    // view.
    std::array<double, 3> mid{};
};

// Takes the bounding box of the vertices and fits its longest side to kSpan. For ranges x 0..100,
// y 0..50 and z 0..20 the scale is 400 / 100 = 4 and the middles are 50, 25 and 10, so y takes
// only 200 units. An empty block keeps the defaults.
Frame frameOf(const MeshBlock& b) {
    Frame f;
    if (b.vertices.empty()) return f;
    // Kept in 64 bits because the difference of two 32-bit coordinates may not fit in 32.
    std::array<std::int64_t, 3> lo{}, hi{};
    for (std::size_t i = 0; i < 3; ++i) lo[i] = hi[i] = b.vertices.front()[i];
    for (const auto& v : b.vertices)
        for (std::size_t i = 0; i < 3; ++i) {
            lo[i] = std::min<std::int64_t>(lo[i], v[i]);
            hi[i] = std::max<std::int64_t>(hi[i], v[i]);
        }
    std::int64_t extent = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        extent = std::max(extent, hi[i] - lo[i]);
        f.mid[i] = (static_cast<double>(lo[i]) + static_cast<double>(hi[i])) / 2;
    }
    // A block whose vertices all coincide has extent 0; scale 1 avoids the division and puts it at
    // the centre.
    f.scale = extent > 0 ? static_cast<double>(kSpan) / static_cast<double>(extent) : 1;
    return f;
}

// Offsets from the middle are scaled and added to the centre at 216; the vertical one is
// subtracted because y grows downwards in SVG. With scale 4 and middles 50 and 25, the vertex x
// 100, y 0 lands at 216 + 200 = 416 and 216 + 100 = 316. Vertices the frame was made from stay
// within 16..416.
Point project(const Frame& f, const ViewAxes& view, const std::array<std::int32_t, 3>& v) {
    auto r = static_cast<std::size_t>(view.right), u = static_cast<std::size_t>(view.up);
    double x = kMargin + kSpan / 2.0 + (v[r] - f.mid[r]) * f.scale;
    double y = kMargin + kSpan / 2.0 - (v[u] - f.mid[u]) * f.scale;
    return {static_cast<std::int64_t>(std::lround(x)), static_cast<std::int64_t>(std::lround(y))};
}

// A raster of kCells x kCells, written as one path of horizontal runs.
struct Raster {
    // One byte a cell, row after row: cell (cx, cy) is at cy * kCells + cx.
    std::vector<std::uint8_t> on = std::vector<std::uint8_t>(static_cast<std::size_t>(kCells * kCells), 0);
    // Cells outside the raster are ignored, so callers need not clip.
    void set(std::int64_t cx, std::int64_t cy) {
        if (cx >= 0 && cy >= 0 && cx < kCells && cy < kCells) on[static_cast<std::size_t>(cy * kCells + cx)] = 1;
    }
    // Bresenham's line in whole numbers, with dx held positive and dy negative. From (0,0) to
    // (8,4) the end cells are (0,0) and (4,2), and the cells marked are (0,0), (1,1), (2,1), (3,2)
    // and (4,2).
    void line(Point a, Point b) {
        std::int64_t x0 = a.x / kCell, y0 = a.y / kCell, x1 = b.x / kCell, y1 = b.y / kCell;
        std::int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y0 - y1 : y1 - y0;
        std::int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
        for (;;) {
            set(x0, y0);
            // Tested after the cell is set, so both ends are marked and a line within one cell
            // still leaves a mark.
            if (x0 == x1 && y0 == y1) break;
            // Taken once before either step, so both tests judge the same error and one turn can
            // move diagonally.
            std::int64_t e2 = 2 * err;
            if (e2 >= dy) { err += dy; x0 += sx; }
            if (e2 <= dx) { err += dx; y0 += sy; }
        }
    }
    // Writes each unbroken run of set cells in a row as one horizontal stroke, which is much
    // shorter than an element for every cell.
    void path(std::string& s, const char* cls) const {
        s += "<path class=\"";
        s += cls;
        s += "\" d=\"";
        for (std::int64_t cy = 0; cy < kCells; ++cy) {
            for (std::int64_t cx = 0; cx < kCells;) {
                if (!on[static_cast<std::size_t>(cy * kCells + cx)]) { ++cx; continue; }
                std::int64_t run = cx;
                while (run < kCells && on[static_cast<std::size_t>(cy * kCells + run)]) ++run;
                // The stroke runs along the middle of the row, and its width in kStyle equals
                // kCell, so it fills the cells. Cells 3 to 5 of row 10 give "M6 21h6".
                s += 'M';
                appendNum(s, cx * kCell);
                s += ' ';
                appendNum(s, cy * kCell + kCell / 2);
                s += 'h';
                appendNum(s, (run - cx) * kCell);
                cx = run;
            }
        }
        s += "\"/>";
    }
};

// Edges of one view: distinct segments between projected points, drawn as one
// path, or rastered when there are too many.
void drawEdges(std::string& s, const MeshBlock& b, const std::vector<Point>& at) {
    std::vector<std::uint64_t> keys;
    keys.reserve(b.edges.size());
    for (const auto& e : b.edges) {
        // Skipped because at has no point for such an end; blockSection counts these edges for its
        // note.
        if (!inBlock(e[0], at.size()) || !inBlock(e[1], at.size())) continue;
        Point p = at[static_cast<std::size_t>(e[0])], q = at[static_cast<std::size_t>(e[1])];
        // An edge seen end on has no length in this view, and the dots of its ends already mark
        // the spot.
        if (p == q) continue;
        // The upper end goes first, or the left one on a level line. An edge listed in both
        // directions, or two edges that coincide in this view, then give the same key and are
        // drawn once.
        if (q.y < p.y || (q.y == p.y && q.x < p.x)) std::swap(p, q);
        // Projected points lie in 0..kBox, so 16 bits a coordinate hold them.
        keys.push_back(static_cast<std::uint64_t>(p.x) << 48 | static_cast<std::uint64_t>(p.y) << 32 |
                       static_cast<std::uint64_t>(q.x) << 16 | static_cast<std::uint64_t>(q.y));
    }
    // Equal keys must be neighbours, since unique removes only adjacent repeats.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty()) return;
    // Undoes the packing: shifts 48 and 32 give the first end's x and y, 16 and 0 the second's.
    auto part = [](std::uint64_t k, int shift) { return static_cast<std::int64_t>((k >> shift) & 0xFFFF); };
    // The limit applies to what is left in this view after removing repeats, so one block may be
    // rastered in one view and drawn as lines in another.
    if (keys.size() > kEdgeLimit) {
        Raster r;
        for (std::uint64_t k : keys) r.line({part(k, 48), part(k, 32)}, {part(k, 16), part(k, 0)});
        r.path(s, "er");
        return;
    }
    s += "<path class=\"e\" d=\"";
    for (std::uint64_t k : keys) {
        s += 'M';
        appendNum(s, part(k, 48));
        s += ' ';
        appendNum(s, part(k, 32));
        s += 'L';
        appendNum(s, part(k, 16));
        s += ' ';
        appendNum(s, part(k, 0));
    }
    s += "\"/>";
}

// Expects at[k] to be the projection of b.vertices[k]. The detail falls with the size: numbers and
// hover titles up to kLabelLimit, titles alone up to kDotLimit, and beyond that a raster with one
// cell a vertex.
void drawDots(std::string& s, const MeshBlock& b, const std::vector<Point>& at) {
    if (at.size() > kDotLimit) {
        Raster r;
        for (Point p : at) r.set(p.x / kCell, p.y / kCell);
        r.path(s, "vr");
        return;
    }
    for (std::size_t k = 0; k < at.size(); ++k) {
        const auto& v = b.vertices[k];
        s += "<circle class=\"v\" cx=\"";
        appendNum(s, at[k].x);
        s += "\" cy=\"";
        appendNum(s, at[k].y);
        s += "\" r=\"4\"><title>vertex ";
        appendNum(s, static_cast<std::int64_t>(k));
        s += ", VEX line ";
        appendNum(s, static_cast<std::int64_t>(k) + 1);
        s += ": ";
        appendNum(s, v[0]);
        s += ',';
        appendNum(s, v[1]);
        s += ',';
        appendNum(s, v[2]);
        s += "</title></circle>";
    }
    if (at.size() > kLabelLimit) return;
    // Vertices that fall on one point of the view share one label, "1,2".
    std::vector<std::size_t> order(at.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Sorting by row and then column brings coinciding points together. The sort is stable, so the
    // numbers within a shared label stay ascending.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
        return at[l].y != at[r].y ? at[l].y < at[r].y : at[l].x < at[r].x;
    });
    s += "<g class=\"n\">";
    for (std::size_t i = 0; i < order.size();) {
        Point p = at[order[i]];
        // Labels in the right half stand left of their dot, so none leaves the view.
        bool left = p.x > kBox / 2;
        s += "<text x=\"";
        appendNum(s, left ? p.x - 6 : p.x + 6);
        s += "\" y=\"";
        appendNum(s, p.y - 5);
        s += left ? "\" text-anchor=\"end\">" : "\">";
        // Consumes the whole group that shares this point and is what advances the outer loop; it
        // takes at least one entry, so that loop ends.
        for (std::size_t first = i; i < order.size() && at[order[i]] == p; ++i) {
            if (i != first) s += ',';
            appendNum(s, static_cast<std::int64_t>(order[i]));
        }
        s += "</text>";
    }
    s += "</g>";
}

// Takes plain text, not markup: everything in it is escaped.
void note(std::string& s, const std::string& text) {
    s += "<p class=\"note\">";
    appendEscaped(s, text);
    s += "</p>\n";
}

void blockSection(std::string& s, const WorkSet& set, const MeshBlock& b) {
    std::size_t n = b.vertices.size();
    // An edge or face counts once here however many of its vertices lie outside the block.
    std::int64_t edgesOut = 0, facesOut = 0;
    for (const auto& e : b.edges) edgesOut += inBlock(e[0], n) && inBlock(e[1], n) ? 0 : 1;
    for (const auto& f : b.faces)
        facesOut += std::all_of(f.begin(), f.end(), [n](std::int64_t i) { return inBlock(i, n); }) ? 0 : 1;

    s += "<section class=\"block\" id=\"block-";
    appendNum(s, b.number);
    s += "\" data-block=\"";
    appendNum(s, b.number);
    s += "\" data-vertices=\"";
    appendNum(s, static_cast<std::int64_t>(n));
    s += "\" data-faces=\"";
    appendNum(s, static_cast<std::int64_t>(b.faces.size()));
    s += "\">\n<h2>Block ";
    appendNum(s, b.number);
    s += "</h2>\n<p class=\"facts\"><code>";
    appendEscaped(s, workPathText(set, b.vexName));
    s += "</code> &middot; ";
    appendNum(s, static_cast<std::int64_t>(n));
    s += n == 1 ? " vertex" : " vertices";
    s += " &middot; ";
    appendNum(s, static_cast<std::int64_t>(b.faces.size()));
    s += b.faces.size() == 1 ? " face" : " faces";
    s += " &middot; ";
    // This is the length of the edge list as it stands, including edges that drawEdges skips or
    // merges.
    appendNum(s, static_cast<std::int64_t>(b.edges.size()));
    s += b.edges.size() == 1 ? " edge" : " edges";
    s += "</p>\n";

    if (n == 0) note(s, "This block has no vertices.");
    else if (b.faces.empty()) note(s, "This block has no faces: its vertices are drawn without edges.");
    if (facesOut > 0 || edgesOut > 0) {
        // The empty block is handled apart because n is unsigned and n - 1 would wrap round.
        std::string range = n == 0 ? "it has none" : "it has 0 to " + std::to_string(n - 1);
        note(s, std::to_string(facesOut) + " of its faces and " + std::to_string(edgesOut) +
                    " of its edges name vertices outside the block (" + range + "); those edges are not drawn.");
    }
    if (n > kDotLimit) {
        note(s, "More than " + std::to_string(kDotLimit) +
                    " vertices: dots are drawn without numbers or hover; vertex k is line k + 1 of the VEX file.");
    } else if (n > kLabelLimit) {
        note(s, "More than " + std::to_string(kLabelLimit) + " vertices: numbers only on hover.");
    }
    // Without vertices there is nothing to frame, but the section must still be closed before
    // leaving.
    if (n == 0) {
        s += "</section>\n";
        return;
    }

    // Computed once, outside the loop over the views, so that all three share its scale.
    Frame frame = frameOf(b);
    // One buffer for the three views; each overwrites it completely before drawing.
    std::vector<Point> at(n);
    s += "<div class=\"views\">\n";
    for (const ViewAxes& view : kViews) {
        for (std::size_t k = 0; k < n; ++k) at[k] = project(frame, view, b.vertices[k]);
        s += "<figure><svg viewBox=\"0 0 ";
        appendNum(s, kBox);
        s += ' ';
        appendNum(s, kBox);
        s += "\" width=\"";
        appendNum(s, kShown);
        s += "\" height=\"";
        appendNum(s, kShown);
        s += "\" role=\"img\" aria-label=\"block ";
        appendNum(s, b.number);
        s += ", view ";
        s += view.label;
        s += "\">";
        // SVG paints in document order, so the edges go first and the dots lie on top, where the
        // pointer can reach them.
        drawEdges(s, b, at);
        drawDots(s, b, at);
        s += "</svg><figcaption>";
        s += view.label;
        s += " (";
        s += kAxisNames[view.right];
        s += " to the right, ";
        s += kAxisNames[view.up];
        s += " up)</figcaption></figure>\n";
    }
    s += "</div>\n</section>\n";
}

// The class names must match those the drawing functions write. The stroke width of 2 in .er and
// .vr has to follow kCell, or raster rows would overlap or leave gaps. Labels ignore the pointer
// so that they do not block the hover of a dot beneath them.
constexpr std::string_view kStyle =
    "body{font:14px/1.4 sans-serif;margin:1.5em;color:#222;background:#fff}"
    "h1{font-size:1.4em}h2{font-size:1.15em;margin:1.2em 0 .2em}"
    ".note{color:#8a4b00;margin:.2em 0}"
    ".views{display:flex;flex-wrap:wrap;gap:12px}"
    "figure{margin:0}figcaption{text-align:center;color:#555}"
    "svg{background:#f7f7f4;border:1px solid #ccc}"
    ".e{stroke:#4a6fa5;stroke-width:1.5;fill:none}"
    ".er{stroke:#4a6fa5;stroke-width:2;fill:none}"
    ".v{fill:#c0392b}.v:hover{fill:#000}"
    ".vr{stroke:#c0392b;stroke-width:2;fill:none;opacity:.5}"
    ".n text{font-size:14px;fill:#222;pointer-events:none}";

} // namespace

// Returns the complete page and leaves writing it to the caller. The shape name and the directory
// are escaped because they come from outside the page's own text. A set without blocks still gives
// a whole page, with a note in place of the sections.
std::string viewHtml(const WorkSet& set, std::string_view shapeName) {
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    appendEscaped(s, shapeName);
    s += " \u2013 vertex blocks</title>\n<style>";
    s += kStyle;
    s += "</style>\n</head>\n<body>\n<h1>";
    appendEscaped(s, shapeName);
    s += "</h1>\n<p>";
    appendNum(s, static_cast<std::int64_t>(set.blocks.size()));
    s += set.blocks.size() == 1 ? " block" : " blocks";
    s += " from <code>";
    appendEscaped(s, textOf(set.dir));
    s += "</code>. Each dot is a vertex, numbered by its line in the block&rsquo;s VEX file counted "
         "from 0: vertex k is line k + 1 in an editor. Hover a dot for its line and coordinates. "
         "The lines are the edges of the block&rsquo;s polygons.</p>\n";
    if (set.blocks.empty()) s += "<p class=\"note\">The extraction found no vertex block.</p>\n";
    for (const MeshBlock& b : set.blocks) blockSection(s, set, b);
    s += "</body>\n</html>\n";
    return s;
}
