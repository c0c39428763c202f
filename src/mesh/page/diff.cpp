#include "mesh/page/diff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/helpers.h"
#include "core/shape.h"
#include "extract/ext.h"
#include "mesh/page/page.h"
#include "platform/paths.h"
#include "rebuild/apply.h"
#include "rebuild/build.h"
#include "workfile/name.h"
#include "workfile/text.h"

namespace vorn {

namespace {

using Vertices = std::vector<std::array<std::int32_t, 3>>;

// The vertex blocks and polygons of a loaded shape image as the extraction
// finds them, in memory: no work file is written, and the extraction's
// block text (block lines, the dump) is never made. The vertices stay in the
// image, where blocks that overlap share their bytes.
void extractInMemory(Run& shape) { extractImage(shape, ExtractMode::counted, BlockText::dropped); }

// The blocks of the shape file `name`; on a file that cannot be read prints
// its message and returns false.
bool readBlocks(MeshRun& run, const std::string& name, Run& shape) {
    shape.shFileName = name;
    if (!loadShape(shape, run.out)) return false;
    extractInMemory(shape);
    return true;
}

// The blocks of the image `vorn b` would write from the work files of `name`,
// with what it prints; a rebuild that refuses prints its messages and
// returns false.
bool readRebuilt(MeshRun& run, const std::string& name, Run& shape, Rebuild& rb) {
    Run rebuilt;
    rebuilt.shFileName = name;
    if (rebuildImage(rebuilt, run.out, &rb) != Status::ok) return false;
    shape.shFileName = name;  // fresh tables for the extraction of the new image
    shape.shbuf = std::move(rebuilt.shbuf);
    shape.size = rebuilt.size;
    extractInMemory(shape);
    return true;
}

std::size_t blockCount(const Run& shape) { return static_cast<std::size_t>(shape.count_cod); }

std::size_t vertexCount(const Run& shape, std::size_t j) { return static_cast<std::size_t>(shape.size_cod[j]); }

std::array<std::int32_t, 3> vertexOf(const Run& shape, std::size_t j, std::size_t k) {
    const std::uint8_t* raw = imageBytes(shape) + shape.start_cod[j] + 6 * static_cast<std::int64_t>(k);
    return {hex2xyz(raw[0], raw[1]), hex2xyz(raw[2], raw[3]), hex2xyz(raw[4], raw[5])};
}

Vertices verticesOf(const Run& shape, std::size_t j) {
    Vertices v(vertexCount(shape, j));
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = vertexOf(shape, j, k);
    return v;
}

// A block as the page draws it: the distinct triangles (fans of its
// polygons) and polygon edges inside it, within the page's budget.
struct ShapeBlock {
    Distinct<std::array<std::uint32_t, 3>> triangles;
    Distinct<std::uint64_t> edges;  // a << 32 | b, a < b
};

void readGeometry(const Run& shape, std::size_t j, ShapeBlock& b, PageLimits& budget) {
    auto n = static_cast<std::int64_t>(vertexCount(shape, j));
    const auto values = static_cast<std::uint64_t>(n);  // a vertex number's values
    bitsForValues(b.edges, values, 2);
    bitsForValues(b.triangles, values, 3);
    const std::int32_t base = sumvex(shape, static_cast<std::int32_t>(j));
    std::vector<std::int32_t> entries;
    for (const face_slot& f : shape.face_index[j]) {
        // A slot's vertex numbers are read again from the image.
        entries.clear();
        for (std::int32_t k = 0; k < f.count; ++k) entries.push_back(slotEntry(shape, f, base, k));
        std::size_t count = entries.size();
        const std::int32_t* at = entries.data();
        if (!std::all_of(at, at + count, [n](std::int32_t i) { return i >= 0 && i < n; })) continue;
        for (std::size_t i = 0; i < count; ++i) {
            auto a = static_cast<std::uint64_t>(at[i]), c = static_cast<std::uint64_t>(at[(i + 1) % count]);
            std::uint64_t x = std::min(a, c), y = std::max(a, c);
            if (x != y) addDistinct(b.edges, x << 32 | y, budget.edges, x * values + y);
        }
        forEachTriangle(at, count, [&](const std::array<std::uint32_t, 3>& t) {
            addDistinct(b.triangles, t, budget.triangles, (t[0] * values + t[1]) * values + t[2]);
        });
        if (b.edges.cut && b.triangles.cut) break;
    }
    finishDistinct(b.triangles, budget.triangles);
    finishDistinct(b.edges, budget.edges);
}

enum class Kind { compared, countChanged, onlyOld, onlyNew };

constexpr std::size_t kNone = SIZE_MAX;

// One row of the comparison: a block of either image, paired by its start
// with the block of the other that starts at the same byte.
struct BlockDiff {
    std::size_t o = kNone, n = kNone;  // the block's number in the old and in the new image
    std::int64_t start = 0;
    Kind kind = Kind::compared;
    std::size_t oldCount = 0, newCount = 0, moved = 0;
    std::int64_t largestTenths = 0;  // the largest move, in tenths of a unit
    // Two or more vertices that all moved by one offset: the block moved as a
    // whole. Positions that only changed lines: the block was reordered.
    bool whole = false, reordered = false;
    std::array<std::int32_t, 3> by{};  // the offset of a whole move
};

std::int64_t tenthsOf(const std::array<std::int32_t, 3>& a, const std::array<std::int32_t, 3>& b) {
    double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::llround(std::sqrt(dx * dx + dy * dy + dz * dz) * 10);
}

std::array<std::int32_t, 3> offsetOf(const std::array<std::int32_t, 3>& a, const std::array<std::int32_t, 3>& b) {
    return {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
}

// Whether the moved vertices of block j all moved by one offset, and whether
// its positions are the old ones in another order.
void classify(BlockDiff& d, const Run& older, const Run& newer) {
    if (d.moved == 0) return;
    if (d.moved == d.newCount && d.newCount > 1) {
        d.by = offsetOf(vertexOf(older, d.o, 0), vertexOf(newer, d.n, 0));
        d.whole = true;
        for (std::size_t k = 1; k < d.newCount && d.whole; ++k)
            d.whole = offsetOf(vertexOf(older, d.o, k), vertexOf(newer, d.n, k)) == d.by;
        if (d.whole) return;
    }
    Vertices a = verticesOf(older, d.o), b = verticesOf(newer, d.n);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    d.reordered = a == b;
}

// Block o of the old image against block n of the new (either kNone).
BlockDiff compare(const Run& older, const Run& newer, std::size_t o, std::size_t n) {
    BlockDiff d;
    d.o = o;
    d.n = n;
    bool inOld = o != kNone, inNew = n != kNone;
    d.start = inOld ? older.start_cod[o] : newer.start_cod[n];
    d.oldCount = inOld ? vertexCount(older, o) : 0;
    d.newCount = inNew ? vertexCount(newer, n) : 0;
    if (!inNew) d.kind = Kind::onlyOld;
    else if (!inOld) d.kind = Kind::onlyNew;
    else if (d.oldCount != d.newCount) d.kind = Kind::countChanged;
    if (d.kind != Kind::compared) return d;
    for (std::size_t k = 0; k < d.newCount; ++k) {
        const auto a = vertexOf(older, o, k), b = vertexOf(newer, n, k);
        if (a == b) continue;
        ++d.moved;
        d.largestTenths = std::max(d.largestTenths, tenthsOf(a, b));
    }
    classify(d, older, newer);
    return d;
}

// The blocks of both images paired by their starts, in the order of the
// starts: an edit can make or unmake a header, so block j of one image need
// not be block j of the other.
std::vector<BlockDiff> compareAll(const Run& older, const Run& newer) {
    std::vector<BlockDiff> diffs;
    const std::size_t olds = blockCount(older), news = blockCount(newer);
    for (std::size_t o = 0, n = 0; o < olds || n < news;) {
        if (n == news || (o < olds && older.start_cod[o] < newer.start_cod[n])) diffs.push_back(compare(older, newer, o++, kNone));
        else if (o == olds || newer.start_cod[n] < older.start_cod[o]) diffs.push_back(compare(older, newer, kNone, n++));
        else diffs.push_back(compare(older, newer, o++, n++));
    }
    return diffs;
}

void appendTenths(std::string& s, std::int64_t tenths) {
    appendNum(s, tenths / 10);
    if (tenths % 10 != 0) {
        s += '.';
        appendNum(s, tenths % 10);
    }
}

std::string vertexWord(std::size_t n) { return n == 1 ? " vertex" : " vertices"; }

// "(0,+60,0)": each part signed unless it is 0.
void appendOffset(std::string& s, const std::array<std::int32_t, 3>& by) {
    s += '(';
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) s += ',';
        if (by[i] > 0) s += '+';
        appendNum(s, by[i]);
    }
    s += ')';
}


// How the lines name the two sides: "in the old file" and "in the new
// file", or for the preview "in the shape file" and "after vorn b".
struct Sides {
    std::string_view old, now;
};
constexpr Sides kFiles = {"in the old file", "in the new file"};
constexpr Sides kPending = {"in the shape file", "after vorn b"};

// "block 1" by its number in the old image, or "block at 31" for a block of
// one side only.
std::string blockLabel(const BlockDiff& d) {
    std::string s = "block ";
    if (d.kind == Kind::onlyOld || d.kind == Kind::onlyNew) {
        s += "at ";
        appendNum(s, d.start);
    } else {
        appendNum(s, static_cast<std::int64_t>(d.o));
    }
    return s;
}

// "block 1: 3 of 5 vertices moved, largest move 40" and the other cases.
std::string summaryLine(const BlockDiff& d, const Sides& sides) {
    std::string s = blockLabel(d);
    s += ": ";
    switch (d.kind) {
    case Kind::onlyOld:
    case Kind::onlyNew:
        s += "only ";
        s += d.kind == Kind::onlyOld ? sides.old : sides.now;
        s += " (";
        appendNum(s, static_cast<std::int64_t>(d.kind == Kind::onlyOld ? d.oldCount : d.newCount));
        s += vertexWord(d.kind == Kind::onlyOld ? d.oldCount : d.newCount);
        s += ")";
        break;
    case Kind::countChanged:
        appendNum(s, static_cast<std::int64_t>(d.oldCount));
        s += vertexWord(d.oldCount);
        s += ' ';
        s += sides.old;
        s += ", ";
        appendNum(s, static_cast<std::int64_t>(d.newCount));
        s += ' ';
        s += sides.now;
        s += ": not compared";
        break;
    case Kind::compared:
        if (d.whole) {
            s += "moved as a whole by ";
            appendOffset(s, d.by);
            break;
        }
        if (d.reordered) {
            s += "same positions, ";
            appendCount(s, static_cast<std::int64_t>(d.moved), "line reordered", "lines reordered");
            break;
        }
        appendNum(s, static_cast<std::int64_t>(d.moved));
        s += " of ";
        appendNum(s, static_cast<std::int64_t>(d.newCount));
        s += vertexWord(d.newCount);
        s += " moved";
        if (d.moved > 0) {
            s += ", largest move ";
            appendTenths(s, d.largestTenths);
        }
        if (d.moved > 1 && d.moved == d.newCount) s += ": every vertex moved";
        break;
    }
    return s;
}

const char* statusOf(const BlockDiff& d) {
    switch (d.kind) {
    case Kind::onlyOld: return "gone";
    case Kind::onlyNew: return "new";
    case Kind::countChanged: return "count";
    case Kind::compared: break;
    }
    if (d.whole) return "whole";
    if (d.reordered) return "reordered";
    if (d.moved > 1 && d.moved == d.newCount) return "all";
    return d.moved > 0 ? "moved" : "same";
}

// The VEX file `vorn e` writes for block j of a shape file, and its path
// in the shape file's work directory.
std::string vexNameOf(const Run& shape, std::size_t j) { return workFileName(shape, kVexKind, static_cast<std::int32_t>(j)); }

// The two images and what names the rows' VEX files: the preview's work
// files as the rebuild took them (`current`), or for two files the names
// `vorn e` writes for each.
struct Compared {
    const Run& older;
    const Run& newer;
    const std::vector<VexEntry>* current = nullptr;
};

// The VEX file a row names: the preview's work file of that vertex list,
// else the one `vorn e` writes for the new image (for the old image when the
// block is in it alone, or in the preview when no work file holds it).
std::string rowVexName(const Compared& c, const BlockDiff& d) {
    if (c.current != nullptr) {
        for (const VexEntry& e : *c.current)
            if (e.target.start == d.start && e.target.count == static_cast<std::int32_t>(d.oldCount)) return e.name;
        if (d.o != kNone) return vexNameOf(c.older, d.o);
    }
    return d.n != kNone ? vexNameOf(c.newer, d.n) : vexNameOf(c.older, d.o);
}

// A row's VEX names and, for a whole move, its offset, in the page's data.
void namesJson(std::string& json, const Compared& c, const BlockDiff& d, const std::string& name) {
    json += ',';
    appendJsonField(json, "name", name, JsonFor::page);
    json += ',';
    appendJsonField(json, "path", textOf(workDirPath(d.n != kNone ? c.newer : c.older) / pathOf(name)), JsonFor::page);
    // Search takes the other file's VEX names too.
    if (d.o != kNone && d.n != kNone) {
        std::string other = vexNameOf(c.current != nullptr ? c.newer : c.older, c.current != nullptr ? d.n : d.o);
        if (other != name) {
            json += ',';
            appendJsonField(json, "alias", other, JsonFor::page);
        }
    }
    if (d.whole) {
        json += ',';
        appendJsonKey(json, "by");
        json += '[';
        for (std::size_t i = 0; i < 3; ++i) {
            if (i > 0) json += ',';
            appendNum(json, d.by[i]);
        }
        json += ']';
    }
}

// Block j's entry in the page's data: its status, VEX names, the shown
// file's vertices, triangles and edges, and for a compared block the old
// vertices and what the summary found; a block past the page's budget has
// its status only, and a note in `notes`. Returns the base64 digits of the
// arrays.
std::size_t blockJson(std::string& json, std::size_t j, const BlockDiff& d, const Compared& c, PageLimits& budget,
                      const PageLimits& limits, std::string& notes) {
    json += '{';
    appendJsonField(json, "j", static_cast<std::int64_t>(j));
    json += ',';
    appendJsonField(json, "status", statusOf(d));
    const Run& shown = d.kind == Kind::onlyOld ? c.older : c.newer;
    const std::size_t row = d.kind == Kind::onlyOld ? d.o : d.n;
    std::size_t n = vertexCount(shown, row);
    std::size_t held = d.kind == Kind::compared ? 2 * n : n;
    auto noteOf = [&](const std::string& text) { pageNote(notes, blockLabel(d) + ": " + text); };
    if (held > budget.vertices) {
        noteOf(verticesNote(limits));
        json += '}';
        return 0;
    }
    budget.vertices -= held;
    namesJson(json, c, d, rowVexName(c, d));
    ShapeBlock geometry;
    readGeometry(shown, row, geometry, budget);
    if (geometry.triangles.cut || geometry.edges.cut) noteOf(cutNote(limits));
    // Coordinates from a shape file always fit 16 bits, and its blocks
    // count at most 65535 vertices.
    json += ',';
    appendJsonField(json, "c", 2);
    json += ',';
    appendJsonField(json, "w", 2);
    std::size_t arrays =
        appendDrawing(json, verticesOf(shown, row), true, geometry.triangles.items, geometry.edges.items, false);
    if (d.kind == Kind::compared) {
        json += ',';
        appendJsonKey(json, "o");
        arrays += appendCoordinates(json, verticesOf(c.older, d.o), true);
    }
    json += '}';
    return arrays;
}


// Block j's row in the table of every block, with its summary line; the
// rows of blocks that changed are marked.
void blockRow(std::string& s, std::size_t j, const BlockDiff& d, const std::string& line) {
    std::string status = statusOf(d);
    s += "<tr id=\"row-";
    appendNum(s, static_cast<std::int64_t>(j));
    s += "\" class=\"";
    s += status == "same" ? "" : d.kind == Kind::compared ? "changed" : "other";
    s += "\"><td>";
    appendHtml(s, blockLabel(d).substr(6));
    s += "</td><td>";
    if (d.kind != Kind::onlyNew) appendNum(s, static_cast<std::int64_t>(d.oldCount));
    s += "</td><td>";
    if (d.kind != Kind::onlyOld) appendNum(s, static_cast<std::int64_t>(d.newCount));
    s += "</td><td>";
    if (d.kind == Kind::compared) appendNum(s, static_cast<std::int64_t>(d.moved));
    s += "</td><td>";
    if (d.kind == Kind::compared && d.moved > 0) appendTenths(s, d.largestTenths);
    s += "</td><td>";
    appendHtml(s, line.substr(line.find(": ") + 2));
    s += "</td></tr>\n";
}

// Block j's summary above the moved vertices, for a whole move or a
// reordering.
void summaryItem(std::string& s, std::size_t j, const BlockDiff& d, const std::string& line) {
    if (d.kind != Kind::compared || d.moved == 0 || !(d.whole || d.reordered)) return;
    s += "<li";
    appendAttribute(s, "data-block", static_cast<std::int64_t>(j));
    s += '>';
    appendHtml(s, line);
    s += "</li>";
}

// One moved vertex of a block that neither moved as a whole nor was reordered.
struct Move {
    std::size_t block = 0, vertex = 0;
    std::int64_t tenths = 0;
};

// A moved vertex's row: block, VEX file:line, old -> new, offset, length.
void moveRow(std::string& s, const Move& m, const Compared& c, const BlockDiff& d) {
    const auto a = vertexOf(c.older, d.o, m.vertex), b = vertexOf(c.newer, d.n, m.vertex);
    s += "<tr class=\"move\"";
    appendAttribute(s, "data-block", static_cast<std::int64_t>(m.block));
    appendAttribute(s, "data-vertex", static_cast<std::int64_t>(m.vertex));
    appendAttribute(s, "data-tenths", m.tenths);
    s += "><td>";
    appendNum(s, static_cast<std::int64_t>(d.o));
    s += "</td><td><code>";
    appendHtml(s, rowVexName(c, d));
    s += ':';
    appendNum(s, static_cast<std::int64_t>(m.vertex) + 1);
    s += "</code></td><td>";
    appendPoint(s, a);
    s += " &rarr; ";
    appendPoint(s, b);
    s += "</td><td>";
    appendOffset(s, offsetOf(a, b));
    s += "</td><td>";
    appendTenths(s, m.tenths);
    s += "</td></tr>\n";
}

// The summaries of whole moves and reorderings (summaryItem), then one row
// per moved vertex: block, VEX file and line, old -> new, the offset and the
// length of the move. The kMoveRows largest moves of all blocks are listed,
// in block and line order.
void movesTable(std::string& s, const std::vector<BlockDiff>& diffs, const std::string& summaries, const Compared& c) {
    constexpr std::size_t kMoveRows = 1000;
    std::vector<Move> moves;
    for (std::size_t j = 0; j < diffs.size(); ++j) {
        const BlockDiff& d = diffs[j];
        if (d.kind != Kind::compared || d.moved == 0 || d.whole || d.reordered) continue;
        for (std::size_t k = 0; k < d.newCount; ++k) {
            const auto a = vertexOf(c.older, d.o, k), b = vertexOf(c.newer, d.n, k);
            if (a != b) moves.push_back({j, k, tenthsOf(a, b)});
        }
    }
    s += "<h2>What changed</h2>\n";
    if (!summaries.empty()) s += "<ul class=\"summaries\" id=\"summaries\">" + summaries + "</ul>\n";
    if (moves.empty()) {
        if (summaries.empty()) s += "<p id=\"no-moves\">No vertex moved.</p>\n";
        return;
    }
    std::size_t total = moves.size();
    if (total > kMoveRows) {
        std::stable_sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) { return a.tenths > b.tenths; });
        moves.resize(kMoveRows);
        std::sort(moves.begin(), moves.end(),
                  [](const Move& a, const Move& b) { return a.block != b.block ? a.block < b.block : a.vertex < b.vertex; });
        s += "<p class=\"note\">The " + std::to_string(kMoveRows) + " largest of " + std::to_string(total) +
             " moved vertices are listed; the view draws every one.</p>\n";
    }
    s += "<table class=\"moves\" id=\"moves\"><thead><tr><th>block</th><th>VEX file:line</th><th>old &rarr; new</th>"
         "<th>offset</th><th>move <button type=\"button\" id=\"sort-moves\" class=\"needs-js\" "
         "title=\"in file order\" aria-label=\"sort by the length of the move\">&#8645;</button></th></tr></thead>"
         "<tbody>\n";
    for (const Move& m : moves) moveRow(s, m, c, diffs[m.block]);
    s += "</tbody></table>\n";
}

// The warning at the top of a page whose blocks differ: the preview's lines
// of the headers the edits make or unmake (`headerLines`), else the rows of
// the blocks in one file only.
std::string blocksWarning(const std::vector<BlockDiff>& diffs, const Sides& sides, bool preview,
                          std::string_view headerLines) {
    std::string items;
    auto item = [&](std::string_view line) {
        items += "<li>";
        appendHtml(items, line);
        items += "</li>";
    };
    if (!headerLines.empty()) {
        forEachLine(headerLines, [&](std::string_view line, std::int64_t) {
            item(line);
            return true;
        });
    } else {
        for (const BlockDiff& d : diffs)
            if (d.kind != Kind::compared) item(summaryLine(d, sides));
    }
    if (items.empty()) return items;
    std::string s = "<div class=\"warning\" id=\"blocks-warning\"><p>";
    s += !preview ? "The two files do not hold the same blocks: the bytes of an edit can make or unmake a "
                               "block header, and the extraction then numbers the blocks after it anew."
                             : "<code>vorn b</code> would write these edits, and the next extraction would find other "
                               "blocks: the work files' names and block numbers change with it.";
    s += "</p><ul>" + items + "</ul></div>\n";
    return s;
}

// The summary on the console and the page, for the blocks of two images.
void comparison(MeshRun& run, const Compared& c, const Sides& sides, const std::string& title,
                std::string_view heading, std::string_view intro, std::string_view headerLines, std::string& page,
                const PageLimits& limits) {
    const std::vector<BlockDiff> diffs = compareAll(c.older, c.newer);
    const std::size_t count = diffs.size();
    std::string notes, summaries, rows;
    PageLimits budget = limits;
    std::size_t shown = count;  // the blocks before the first whose text does not fit
    std::size_t changedOut = 0;  // blocks past them that changed
    std::string json = pageDataStart("diff", title);
    // How the legend names the sides of a block in one file only.
    appendJsonKey(json, "sides");
    json += '[';
    appendJsonText(json, sides.old, JsonFor::page);
    json += ',';
    appendJsonText(json, sides.now, JsonFor::page);
    json += "],";
    appendJsonKey(json, "blocks");
    json += '[';
    for (std::size_t j = 0; j < count; ++j) {
        const BlockDiff& d = diffs[j];
        std::string line = summaryLine(d, sides);
        run.out.put(line);
        run.out.put('\n');
        if (j < shown) {
            const std::array<std::size_t, 4> was = {json.size(), notes.size(), summaries.size(), rows.size()};
            if (j > 0) json += ',';
            std::size_t arrays = blockJson(json, j, d, c, budget, limits, notes);
            summaryItem(summaries, j, d, line);
            blockRow(rows, j, d, line);
            std::size_t text = json.size() + notes.size() + summaries.size() + rows.size() - arrays -
                               (was[0] + was[1] + was[2] + was[3]);
            if (text <= budget.text) {
                budget.text -= text;
                continue;
            }
            shown = j;
            json.resize(was[0]);
            notes.resize(was[1]);
            summaries.resize(was[2]);
            rows.resize(was[3]);
        }
        if (std::string_view(statusOf(d)) != "same") ++changedOut;
    }
    json += "]}";
    if (count == 0) run.out.put("no vertex block in either file\n");
    // Said above the view, as on the page of one file: the legend of a page
    // this large is long.
    std::string leftOut;
    if (shown < count) {
        std::string changed = std::to_string(changedOut) + " of them changed";
        if (changedOut == 0) changed = "none of them changed";
        if (shown + 1 == count) changed = changedOut > 0 ? "it changed" : "it did not change";
        pageNote(leftOut, leftOutNote(limits, shown, count) + "; " + changed + ". The console lists every block.");
    }

    std::string& s = page;
    pageHead(s, heading, " \u2013 what moved");
    s += "<p>";
    s += intro;
    s += " A vertex that moved is marked at its new place, with an arrow from its old place; the faces are those "
         "of the new file. A block that moved as a whole shows one arrow and a ghost of its old place. The tables "
         "below the view list every moved vertex and every block.</p>\n";
    s += blocksWarning(diffs, sides, c.current != nullptr, headerLines);
    s += leftOut;
    pageViewer(s, true);
    s += notes;
    if (count == 0) {
        s += "<p class=\"note\">Neither file holds a vertex block.</p>\n";
    } else {
        movesTable(s, diffs, summaries, c);
        s += "<h2>Every block</h2>\n<table class=\"blocks\" id=\"blocks\"><tr><th>block</th><th>vertices before</th>"
             "<th>after</th><th>moved</th><th>largest move</th><th></th></tr>\n";
        s += rows;
        s += "</table>\n";
    }
    // The data and the script after the tables, so that they are painted first.
    pageScript(s, json);
    pageEnd(s);
}

} // namespace

bool diffPage(MeshRun& run, const std::string& oldName, const std::string& newName, std::string& page,
              const PageLimits& limits) {
    Run older, newer;  // the extraction's own tables, one per shape file
    if (!readBlocks(run, oldName, older) || !readBlocks(run, newName, newer)) return false;
    std::string intro = "Vertex k of a block in one file against vertex k of the block that starts at the same byte "
                        "in the other.";
    comparison(run, Compared{older, newer}, kFiles, newName, oldName + " \u2192 " + newName, intro, "", page, limits);
    return true;
}

bool previewPage(MeshRun& run, const std::string& name, std::string& page, const PageLimits& limits) {
    Run older, newer;
    Rebuild rb;
    if (!readBlocks(run, name, older) || !readRebuilt(run, name, newer, rb)) return false;
    std::string shown;
    appendHtml(shown, name);
    std::string intro = "The pending edits: <code>" + shown + "</code> as it is against what <code>vorn b " + shown +
                        "</code> would write from its work files. Nothing is written until you run it.";
    comparison(run, Compared{older, newer, &rb.entries}, kPending, name, name + " \u2192 vorn b " + name, intro,
               rb.headerLines, page, limits);
    return true;
}

} // namespace vorn
