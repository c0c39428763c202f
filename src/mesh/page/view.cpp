#include "mesh/page/view.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "mesh/page/page.h"
#include "platform/paths.h"
#include "workfile/name.h"
#include "workfile/text.h"
#include "workfile/shown.h"

namespace vorn {

namespace {

// Each view is a square of kSpan units inside a margin; rasters use cells of
// kCell units.
constexpr std::int64_t kSpan = 400;
constexpr std::int64_t kMargin = 16;
constexpr std::int64_t kBox = kSpan + 2 * kMargin;
constexpr std::int64_t kCell = 2;
constexpr std::int64_t kCells = (kBox + kCell - 1) / kCell;

struct Point {
    std::int64_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// A step of an SVG path: its command and the point it goes to.
void pathStep(std::string& s, char command, std::int64_t x, std::int64_t y) {
    s += command;
    appendNum(s, x);
    s += ' ';
    appendNum(s, y);
}

// The three orthographic views, as the 3D view shows them when it looks
// from +z, +x and +y: the axes drawn right and up, each with its sign. y is
// the height (the sample's roof is at the largest y), so it points up in the
// front and the side view; the top view looks down on the model, z towards
// the viewer's feet.
struct ViewAxes {
    int right, rightSign, up, upSign;
    const char* label;
    const char* caption;
};
constexpr std::array<ViewAxes, 3> kViews = {{
    {0, 1, 1, 1, "front", "front, from +z: x to the right, y up"},
    {2, -1, 1, 1, "side", "side, from +x: z to the left, y up"},
    {0, 1, 2, -1, "top", "top, from +y: x to the right, z down"},
}};

// One scale for the three views of a block, so their proportions compare;
// each view is centred on its own axes.
struct Frame {
    double scale = 1;
    std::array<double, 3> mid{};
};

Frame frameOf(const MeshBlock& b) {
    Frame f;
    if (b.vertices.empty()) return f;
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
    f.scale = extent > 0 ? static_cast<double>(kSpan) / static_cast<double>(extent) : 1;
    return f;
}

Point project(const Frame& f, const ViewAxes& view, const std::array<std::int32_t, 3>& v) {
    auto r = static_cast<std::size_t>(view.right), u = static_cast<std::size_t>(view.up);
    double x = kMargin + kSpan / 2.0 + view.rightSign * (v[r] - f.mid[r]) * f.scale;
    double y = kMargin + kSpan / 2.0 - view.upSign * (v[u] - f.mid[u]) * f.scale;
    return {static_cast<std::int64_t>(std::lround(x)), static_cast<std::int64_t>(std::lround(y))};
}

// A raster of kCells x kCells, written as one path of horizontal runs.
struct Raster {
    std::vector<std::uint8_t> on = std::vector<std::uint8_t>(static_cast<std::size_t>(kCells * kCells), 0);
    void set(std::int64_t cx, std::int64_t cy) {
        if (cx >= 0 && cy >= 0 && cx < kCells && cy < kCells) on[static_cast<std::size_t>(cy * kCells + cx)] = 1;
    }
    void line(Point a, Point b) {
        std::int64_t x0 = a.x / kCell, y0 = a.y / kCell, x1 = b.x / kCell, y1 = b.y / kCell;
        std::int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y0 - y1 : y1 - y0;
        std::int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
        for (;;) {
            set(x0, y0);
            if (x0 == x1 && y0 == y1) break;
            std::int64_t e2 = 2 * err;
            if (e2 >= dy) { err += dy; x0 += sx; }
            if (e2 <= dx) { err += dx; y0 += sy; }
        }
    }
    void path(std::string& s, const char* cls) const {
        s += "<path class=\"";
        s += cls;
        s += "\" d=\"";
        for (std::int64_t cy = 0; cy < kCells; ++cy) {
            for (std::int64_t cx = 0; cx < kCells;) {
                if (!on[static_cast<std::size_t>(cy * kCells + cx)]) { ++cx; continue; }
                std::int64_t run = cx;
                while (run < kCells && on[static_cast<std::size_t>(cy * kCells + run)]) ++run;
                pathStep(s, 'M', cx * kCell, cy * kCell + kCell / 2);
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
void drawEdges(std::string& s, const std::vector<std::uint64_t>& edges, const std::vector<Point>& at) {
    std::vector<std::uint64_t> keys;
    keys.reserve(edges.size());
    for (std::uint64_t e : edges) {
        Point p = at[static_cast<std::size_t>(e >> 32)], q = at[static_cast<std::size_t>(e & 0xFFFFFFFF)];
        if (p == q) continue;
        if (q.y < p.y || (q.y == p.y && q.x < p.x)) std::swap(p, q);
        // Projected points lie in 0..kBox, so 16 bits a coordinate hold them.
        keys.push_back(static_cast<std::uint64_t>(p.x) << 48 | static_cast<std::uint64_t>(p.y) << 32 |
                       static_cast<std::uint64_t>(q.x) << 16 | static_cast<std::uint64_t>(q.y));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty()) return;
    auto part = [](std::uint64_t k, int shift) { return static_cast<std::int64_t>((k >> shift) & 0xFFFF); };
    if (keys.size() > kEdgeLimit) {
        Raster r;
        for (std::uint64_t k : keys) r.line({part(k, 48), part(k, 32)}, {part(k, 16), part(k, 0)});
        r.path(s, "er");
        return;
    }
    s += "<path class=\"e\" d=\"";
    for (std::uint64_t k : keys) {
        pathStep(s, 'M', part(k, 48), part(k, 32));
        pathStep(s, 'L', part(k, 16), part(k, 0));
    }
    s += "\"/>";
}

void drawDots(std::string& s, const MeshBlock& b, const std::vector<Point>& at) {
    if (at.size() > kDotLimit) {
        Raster r;
        for (Point p : at) r.set(p.x / kCell, p.y / kCell);
        r.path(s, "vr");
        return;
    }
    for (std::size_t k = 0; k < at.size(); ++k) {
        const auto& v = b.vertices[k];
        s += "<circle class=\"v\"";
        appendAttribute(s, "cx", at[k].x);
        appendAttribute(s, "cy", at[k].y);
        s += " r=\"4\"><title>vertex ";
        appendNum(s, static_cast<std::int64_t>(k));
        s += ", VEX line ";
        appendNum(s, static_cast<std::int64_t>(k) + 1);
        s += ": ";
        appendPoint(s, v);
        s += "</title></circle>";
    }
    if (at.size() > kLabelLimit) return;
    // Vertices that fall on one point of the view share one label, "1,2".
    std::vector<std::size_t> order(at.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
        return at[l].y != at[r].y ? at[l].y < at[r].y : at[l].x < at[r].x;
    });
    s += "<g class=\"n\">";
    for (std::size_t i = 0; i < order.size();) {
        Point p = at[order[i]];
        // Labels in the right half stand left of their dot, so none leaves the view.
        bool left = p.x > kBox / 2;
        s += "<text";
        appendAttribute(s, "x", left ? p.x - 6 : p.x + 6);
        appendAttribute(s, "y", p.y - 5);
        s += left ? " text-anchor=\"end\">" : ">";
        for (std::size_t first = i; i < order.size() && at[order[i]] == p; ++i) {
            if (i != first) s += ',';
            appendNum(s, static_cast<std::int64_t>(order[i]));
        }
        s += "</text>";
    }
    s += "</g>";
}

// One block as the page draws it, read from its work files as a stream: the
// vertices, the distinct edges and triangles inside the block, and counts of
// the faces and of the lists that name vertices outside it.
struct Picture {
    MeshBlock block;  // names and vertices; its faces stay empty
    std::int64_t faceLines = 0, facesOut = 0, edgesOut = 0;
    Distinct<std::uint64_t> edges;                    // a << 32 | b, a < b
    Distinct<std::array<std::uint32_t, 3>> triangles;  // corners ascending
    bool left = false;   // its vertices are past the page's budget: not in the 3D view
    bool flat = true;    // its flat views are drawn
};

// A block past the page's vertex budget keeps the edges its flat views draw,
// within what is left of the edge budget, and takes nothing from the budget.
bool readPicture(MeshRun& run, const WorkSet& set, Picture& p, PageLimits& budget) {
    MeshBlock& b = p.block;
    if (!streamVertices(run.out, set, b)) return false;
    const std::size_t n = b.vertices.size();
    p.left = n > budget.vertices;
    if (!p.left) budget.vertices -= n;
    const std::uint64_t values = n;  // a vertex number's values
    bitsForValues(p.edges, values, 2);
    if (!p.left) bitsForValues(p.triangles, values, 3);
    bool ok = streamEdges(run.out, set, b.edgName, [&](const std::array<std::int64_t, 2>& e) {
        if (!inBlock(e[0], n) || !inBlock(e[1], n)) {
            ++p.edgesOut;
            return;
        }
        auto x = static_cast<std::uint64_t>(std::min(e[0], e[1])), y = static_cast<std::uint64_t>(std::max(e[0], e[1]));
        if (x != y) addDistinct(p.edges, x << 32 | y, budget.edges, x * n + y);
    });
    ok = ok && streamFaces(run.out, set, b.facName, n, [&](const Face* f) {
        ++p.faceLines;
        if (f == nullptr) {
            ++p.facesOut;
            return;
        }
        if (p.left) return;
        forEachTriangle(*f, f->size(), [&](const std::array<std::uint32_t, 3>& t) {
            addDistinct(p.triangles, t, budget.triangles, (t[0] * values + t[1]) * values + t[2]);
        });
    });
    if (!ok) return false;
    std::size_t edgeBudget = budget.edges;
    finishDistinct(p.edges, p.left ? edgeBudget : budget.edges);
    finishDistinct(p.triangles, budget.triangles);
    return true;
}

// The notes under a block's heading: what it lacks, what names vertices
// outside it, what the page leaves out, how its dots are drawn.
void blockNotes(std::string& s, const Picture& p, const PageLimits& limits) {
    if (p.left) pageNote(s, verticesNote(limits));
    if (!p.flat) {
        pageNote(s, "The flat views of all blocks take at most " + std::to_string(kFlatViewBytes >> 20) +
                    " MiB of the page: this block's are not drawn.");
    }
    std::size_t n = p.block.vertices.size();
    if (n == 0) pageNote(s, "This block has no vertices.");
    else if (p.faceLines == 0) pageNote(s, "This block has no faces: its vertices are drawn without edges.");
    if (p.facesOut > 0 || p.edgesOut > 0) {
        std::string range = n == 0 ? "it has none" : "it has 0 to " + std::to_string(n - 1);
        pageNote(s, std::to_string(p.facesOut) + " of its faces and " + std::to_string(p.edgesOut) +
                    " of its edges name vertices outside the block (" + range + "); those are not drawn.");
    }
    if (p.edges.cut || p.triangles.cut) pageNote(s, cutNote(limits));
    if (n > kDotLimit) {
        pageNote(s, "More than " + std::to_string(kDotLimit) +
                    " vertices: the views below draw the dots without numbers or hover; click or find a vertex in "
                    "the 3D view. Vertex k is line k + 1 of the VEX file.");
    } else if (n > kLabelLimit) {
        pageNote(s, "More than " + std::to_string(kLabelLimit) + " vertices: numbers only on hover.");
    }
}

// The block's three flat views, each an SVG of its edges and dots.
void blockViews(std::string& s, const Picture& p) {
    const MeshBlock& b = p.block;
    std::size_t n = b.vertices.size();
    Frame frame = frameOf(b);
    std::vector<Point> at(n);
    const std::string box = "0 0 " + std::to_string(kBox) + ' ' + std::to_string(kBox);  // every view's
    s += "<div class=\"views\">\n";
    for (const ViewAxes& view : kViews) {
        for (std::size_t k = 0; k < n; ++k) at[k] = project(frame, view, b.vertices[k]);
        s += "<figure><svg viewBox=\"";
        s += box;
        s += "\" role=\"img\" aria-label=\"block ";
        appendNum(s, b.number);
        s += ", view ";
        s += view.label;
        s += "\">";
        drawEdges(s, p.edges.items, at);
        drawDots(s, b, at);
        s += "</svg><figcaption>";
        s += view.caption;
        s += "</figcaption></figure>\n";
    }
    s += "</div>\n";
}

void blockSection(std::string& s, const WorkSet& set, const Picture& p, const PageLimits& limits) {
    const MeshBlock& b = p.block;
    std::size_t n = b.vertices.size();

    s += "<section class=\"block\" id=\"block-";
    appendNum(s, b.number);
    s += '"';
    appendAttribute(s, "data-block", b.number);
    appendAttribute(s, "data-vertices", static_cast<std::int64_t>(n));
    appendAttribute(s, "data-faces", p.faceLines);
    s += ">\n<h2>Block ";
    appendNum(s, b.number);
    s += "</h2>\n<p class=\"facts\"><code>";
    appendHtml(s, workPathText(set, b.vexName));
    s += "</code> &middot; ";
    appendCount(s, static_cast<std::int64_t>(n), "vertex", "vertices");
    s += " &middot; ";
    appendCount(s, p.faceLines, "face", "faces");
    s += " &middot; ";
    // Each edge once, however many lines of the EDG file name it (a cube's
    // faces name each of its 12 edges twice).
    appendCount(s, static_cast<std::int64_t>(p.edges.items.size()), "edge", "edges");
    s += "</p>\n";

    blockNotes(s, p, limits);
    if (n > 0 && p.flat) blockViews(s, p);
    s += "</section>\n";
}

// The block's entry in the page's data: numbers, names and the arrays.
// Returns the base64 digits of the arrays.
std::size_t blockData(std::string& json, const WorkSet& set, const Picture& p) {
    const MeshBlock& b = p.block;
    // A block past the vertex budget is not in the 3D view.
    const decltype(b.vertices) none;
    const decltype(p.edges.items) noEdges;
    const auto& vertices = p.left ? none : b.vertices;
    const auto& edges = p.left ? noEdges : p.edges.items;
    bool wide = vertices.size() > 65536;
    json += '{';
    appendJsonField(json, "j", b.number);
    json += ',';
    appendJsonField(json, "name", b.vexName, JsonFor::page);
    json += ',';
    appendJsonField(json, "path", workPathText(set, b.vexName), JsonFor::page);
    json += ',';
    appendJsonField(json, "w", wide ? 4 : 2);
    bool narrow = coordinatesNarrow(vertices);
    json += ',';
    appendJsonField(json, "c", narrow ? 2 : 4);
    const std::size_t arrays = appendDrawing(json, vertices, narrow, p.triangles.items, edges, wide);
    json += '}';
    return arrays;
}

// A block past the page's text: its work files are read and checked as the
// others are, and nothing of them is kept.
bool checkBlock(MeshRun& run, const WorkSet& set, const MeshBlock& b) {
    return streamVertices(run.out, set, b, [](const std::array<std::int32_t, 3>&) {}, nullptr) &&
           streamEdges(run.out, set, b.edgName, [](const auto&) {}) &&
           streamFaces(run.out, set, b.facName, 0, [](const Face*) {});  // checked, no number kept
}

} // namespace

bool viewPage(MeshRun& run, WorkSet& set, std::string& page, const PageLimits& limits) {
    std::string shapeName = shapeBaseName(run.shFileName);
    const std::size_t count = set.blocks.size();
    PageLimits budget = limits;
    std::size_t flatBytes = 0;
    std::size_t shown = count;  // the blocks before the first whose text does not fit
    std::string json = pageDataStart("view", shapeName);
    appendJsonKey(json, "blocks");
    json += '[';
    std::string sections, section, entry;
    for (std::size_t j = 0; j < count; ++j) {
        if (j >= shown) {
            if (!checkBlock(run, set, set.blocks[j])) return false;
            continue;
        }
        Picture p;
        p.block = std::move(set.blocks[j]);
        if (!readPicture(run, set, p, budget)) return false;
        // The flat views are drawn now, while the block's vertices are here.
        p.flat = flatBytes < kFlatViewBytes;
        section.clear();
        blockSection(section, set, p, limits);
        entry.clear();
        if (j > 0) entry += ',';
        const std::size_t arrays = blockData(entry, set, p);
        const std::size_t text = section.size() + entry.size() - arrays;
        if (text > budget.text) {
            shown = j;
            continue;
        }
        budget.text -= text;
        flatBytes += section.size();
        sections += section;
        json += entry;
    }
    json += "]}";
    std::string().swap(section);
    std::string().swap(entry);

    std::string& s = page;
    pageHead(s, shapeName, " \u2013 vertex blocks");
    s += "<p>";
    appendCount(s, static_cast<std::int64_t>(count), "block", "blocks");
    s += " from <code>";
    appendHtml(s, shownName(textOf(set.dir)));
    s += "</code>, all in place, each in its own colour. Vertex k of a block is line k + 1 of the block&rsquo;s "
         "VEX file in an editor. Click a vertex, or find one, for its line and coordinates.</p>\n";
    if (count == 0) s += "<p class=\"note\">The extraction found no vertex block.</p>\n";
    if (shown < count) pageNote(s, leftOutNote(limits, shown, count) + ".");
    pageViewer(s, false);
    pageScript(s, json);
    std::string().swap(json);
    s += "<h2>Each block from three sides</h2>\n<p>Each block at its own scale; the dots are numbered by VEX line "
         "counted from 0; hover a dot for its line and coordinates. The lines are the edges of the block&rsquo;s "
         "polygons.</p>\n";
    s += sections;
    pageEnd(s);
    return true;
}

} // namespace vorn
