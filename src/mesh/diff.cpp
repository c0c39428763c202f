#include "mesh/diff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/helpers.h"
#include "core/shape.h"
#include "extract/ext.h"
#include "mesh/page.h"
#include "platform/fileio.h"
#include "rebuild/build.h"
#include "workfile/name.h"
#include "workfile/text.h"

namespace {

using Vertices = std::vector<std::array<std::int32_t, 3>>;

// A block as the page draws it: its vertices, and the distinct triangles
// (fans of its polygons) and polygon edges inside it.
struct ShapeBlock {
    Vertices vertices;
    std::vector<std::uint32_t> triangles, edges;
    std::string vexName, vexPath;  // the VEX file `vorn e` writes for it, and that file beside the shape file
};

template <typename T>
void distinct(std::vector<T>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The vertex blocks and polygons of a loaded shape image as the extraction
// finds them, in memory: no work file is written, and the extraction's
// console text (block lines, the dump) is dropped.
void readBlocks(Run& shape, std::vector<ShapeBlock>& blocks) {
    shape.out.fd = 1;
    shape.out.failed = true;  // a console that drops its text
    extractImage(shape, ExtractMode::counted);
    blocks.assign(static_cast<std::size_t>(shape.count_cod), {});
    const std::filesystem::path dir = workDirPath(shape);
    std::vector<std::int32_t> entries;
    for (std::size_t j = 0; j < blocks.size(); ++j) {
        ShapeBlock& b = blocks[j];
        b.vexName = workFileName(shape, kVexKind, static_cast<std::int32_t>(j));
        b.vexPath = textOf(dir / pathOf(b.vexName));
        const std::uint8_t* raw = imageBytes(shape) + shape.start_cod[j];
        for (std::int32_t k = 0; k < shape.size_cod[j]; ++k, raw += 6)
            b.vertices.push_back({hex2xyz(raw[0], raw[1]), hex2xyz(raw[2], raw[3]), hex2xyz(raw[4], raw[5])});
        auto n = static_cast<std::int64_t>(b.vertices.size());
        const std::int32_t base = sumvex(shape, static_cast<std::int32_t>(j));
        std::vector<std::array<std::uint32_t, 3>> triangles;
        std::vector<std::uint64_t> edges;
        for (const face_slot& f : shape.face_index[j]) {
            // A slot's vertex numbers are read again from the image.
            entries.clear();
            for (std::int32_t k = 0; k < f.count; ++k) entries.push_back(slotEntry(shape, f, base, k));
            std::size_t count = entries.size();
            const std::int32_t* at = entries.data();
            if (!std::all_of(at, at + count, [n](std::int32_t i) { return i >= 0 && i < n; })) continue;
            for (std::size_t i = 0; i < count; ++i) {
                auto a = static_cast<std::uint64_t>(at[i]), c = static_cast<std::uint64_t>(at[(i + 1) % count]);
                if (a != c) edges.push_back(std::min(a, c) << 32 | std::max(a, c));
            }
            forEachTriangle(at, count, [&](const std::array<std::uint32_t, 3>& t) { triangles.push_back(t); });
        }
        distinct(triangles);
        distinct(edges);
        for (const auto& t : triangles) b.triangles.insert(b.triangles.end(), t.begin(), t.end());
        for (std::uint64_t e : edges) {
            b.edges.push_back(static_cast<std::uint32_t>(e >> 32));
            b.edges.push_back(static_cast<std::uint32_t>(e & 0xFFFFFFFF));
        }
        shape.face_index[j].clear();
    }
}

// The blocks of the shape file `name`; on a file that cannot be read prints
// its message and returns false.
bool readShapeFile(MeshRun& run, const std::string& name, std::vector<ShapeBlock>& blocks) {
    Run shape;  // the extraction's own tables, for one shape file
    shape.shFileName = name;
    if (!loadShape(shape)) {
        run.out.put(shape.out.buf);
        return false;
    }
    readBlocks(shape, blocks);
    return true;
}

// The blocks of the image `vorn b` would write from the work files of `name`,
// with what it prints; a rebuild that refuses prints its messages and
// returns false.
bool readRebuilt(MeshRun& run, const std::string& name, std::vector<ShapeBlock>& blocks) {
    Run rebuilt;
    rebuilt.shFileName = name;
    Status status = rebuildImage(rebuilt);
    run.out.put(rebuilt.out.buf);
    if (status != Status::ok) return false;
    Run shape;  // fresh tables for the extraction of the new image
    shape.shFileName = name;
    shape.shbuf = std::move(rebuilt.shbuf);
    shape.size = rebuilt.size;
    readBlocks(shape, blocks);
    return true;
}

enum class Kind { compared, countChanged, onlyOld, onlyNew };

struct BlockDiff {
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

// Whether the moved vertices all moved by one offset, and whether the
// positions are the old ones in another order.
void classify(BlockDiff& d, const Vertices& older, const Vertices& newer) {
    if (d.moved == 0) return;
    if (d.moved == d.newCount && d.newCount > 1) {
        d.by = offsetOf(older[0], newer[0]);
        d.whole = true;
        for (std::size_t k = 1; k < d.newCount && d.whole; ++k) d.whole = offsetOf(older[k], newer[k]) == d.by;
        if (d.whole) return;
    }
    Vertices a = older, b = newer;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    d.reordered = a == b;
}

BlockDiff compare(const std::vector<ShapeBlock>& older, const std::vector<ShapeBlock>& newer, std::size_t j) {
    BlockDiff d;
    bool inOld = j < older.size(), inNew = j < newer.size();
    d.oldCount = inOld ? older[j].vertices.size() : 0;
    d.newCount = inNew ? newer[j].vertices.size() : 0;
    if (!inNew) d.kind = Kind::onlyOld;
    else if (!inOld) d.kind = Kind::onlyNew;
    else if (d.oldCount != d.newCount) d.kind = Kind::countChanged;
    if (d.kind != Kind::compared) return d;
    for (std::size_t k = 0; k < d.newCount; ++k) {
        const auto &a = older[j].vertices[k], &b = newer[j].vertices[k];
        if (a == b) continue;
        ++d.moved;
        d.largestTenths = std::max(d.largestTenths, tenthsOf(a, b));
    }
    classify(d, older[j].vertices, newer[j].vertices);
    return d;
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

// "block 1: 3 of 5 vertices moved, largest move 40" and the other cases.
std::string summaryLine(std::size_t j, const BlockDiff& d, const std::string& oldName, const std::string& newName) {
    std::string s = "block ";
    appendNum(s, static_cast<std::int64_t>(j));
    s += ": ";
    switch (d.kind) {
    case Kind::onlyOld:
    case Kind::onlyNew:
        s += "only in ";
        s += d.kind == Kind::onlyOld ? oldName : newName;
        s += " (";
        appendNum(s, static_cast<std::int64_t>(d.kind == Kind::onlyOld ? d.oldCount : d.newCount));
        s += vertexWord(d.kind == Kind::onlyOld ? d.oldCount : d.newCount);
        s += ")";
        break;
    case Kind::countChanged:
        appendNum(s, static_cast<std::int64_t>(d.oldCount));
        s += vertexWord(d.oldCount);
        s += " in " + oldName + ", ";
        appendNum(s, static_cast<std::int64_t>(d.newCount));
        s += " in " + newName + ": not compared";
        break;
    case Kind::compared:
        if (d.whole) {
            s += "moved as a whole by ";
            appendOffset(s, d.by);
            break;
        }
        if (d.reordered) {
            s += "same positions, ";
            appendNum(s, static_cast<std::int64_t>(d.moved));
            s += d.moved == 1 ? " line reordered" : " lines reordered";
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

// The page's data: per block its status, VEX names, the shown file's
// vertices, triangles and edges, and for a compared block the old vertices
// and what the summary found.
std::string diffJson(const std::string& newName, const std::vector<BlockDiff>& diffs,
                     const std::vector<ShapeBlock>& older, const std::vector<ShapeBlock>& newer) {
    std::string json = "{\"kind\":\"diff\",\"title\":";
    appendJsonString(json, newName);
    json += ",\"blocks\":[";
    for (std::size_t j = 0; j < diffs.size(); ++j) {
        const BlockDiff& d = diffs[j];
        if (j > 0) json += ',';
        json += "{\"j\":";
        appendNum(json, static_cast<std::int64_t>(j));
        json += ",\"status\":\"";
        json += statusOf(d);
        json += '"';
        const ShapeBlock& shown = d.kind == Kind::onlyOld ? older[j] : newer[j];
        json += ",\"name\":";
        appendJsonString(json, shown.vexName);
        json += ",\"path\":";
        appendJsonString(json, shown.vexPath);
        // Search takes the old file's VEX names too.
        if (d.kind != Kind::onlyOld && d.kind != Kind::onlyNew && older[j].vexName != shown.vexName) {
            json += ",\"alias\":";
            appendJsonString(json, older[j].vexName);
        }
        if (d.whole) {
            json += ",\"by\":[";
            for (std::size_t i = 0; i < 3; ++i) {
                if (i > 0) json += ',';
                appendNum(json, d.by[i]);
            }
            json += ']';
        }
        // Coordinates from a shape file always fit 16 bits, and its blocks
        // count at most 65535 vertices.
        json += ",\"c\":2,\"w\":2,\"v\":";
        appendCoordinates(json, shown.vertices, true);
        json += ",\"t\":";
        appendIndices(json, shown.triangles, false);
        json += ",\"e\":";
        appendIndices(json, shown.edges, false);
        if (d.kind == Kind::compared) {
            json += ",\"o\":";
            appendCoordinates(json, older[j].vertices, true);
        }
        json += '}';
    }
    json += "]}";
    return json;
}

void appendPoint(std::string& s, const std::array<std::int32_t, 3>& v) {
    appendNum(s, v[0]);
    s += ',';
    appendNum(s, v[1]);
    s += ',';
    appendNum(s, v[2]);
}

// The table of every block, each row with its summary line; the rows of
// blocks that changed are marked.
void blocksTable(std::string& s, const std::vector<BlockDiff>& diffs, const std::vector<std::string>& lines) {
    s += "<h2>Every block</h2>\n<table class=\"blocks\" id=\"blocks\"><tr><th>block</th><th>vertices before</th>"
         "<th>after</th><th>moved</th><th>largest move</th><th></th></tr>\n";
    for (std::size_t j = 0; j < diffs.size(); ++j) {
        const BlockDiff& d = diffs[j];
        std::string status = statusOf(d);
        s += "<tr id=\"row-";
        appendNum(s, static_cast<std::int64_t>(j));
        s += "\" class=\"";
        s += status == "same" ? "" : d.kind == Kind::compared ? "changed" : "other";
        s += "\"><td>";
        appendNum(s, static_cast<std::int64_t>(j));
        s += "</td><td>";
        if (d.kind != Kind::onlyNew) appendNum(s, static_cast<std::int64_t>(d.oldCount));
        s += "</td><td>";
        if (d.kind != Kind::onlyOld) appendNum(s, static_cast<std::int64_t>(d.newCount));
        s += "</td><td>";
        if (d.kind == Kind::compared) appendNum(s, static_cast<std::int64_t>(d.moved));
        s += "</td><td>";
        if (d.kind == Kind::compared && d.moved > 0) appendTenths(s, d.largestTenths);
        s += "</td><td>";
        appendHtml(s, lines[j].substr(lines[j].find(": ") + 2));
        s += "</td></tr>\n";
    }
    s += "</table>\n";
}

// One moved vertex of a block that neither moved as a whole nor was reordered.
struct Move {
    std::size_t block = 0, vertex = 0;
    std::int64_t tenths = 0;
};

// A moved vertex's row: block, VEX file:line, old -> new, offset, length.
void moveRow(std::string& s, const Move& m, const std::array<std::int32_t, 3>& a, const ShapeBlock& shown) {
    const auto& b = shown.vertices[m.vertex];
    s += "<tr class=\"move\" data-block=\"";
    appendNum(s, static_cast<std::int64_t>(m.block));
    s += "\" data-vertex=\"";
    appendNum(s, static_cast<std::int64_t>(m.vertex));
    s += "\" data-tenths=\"";
    appendNum(s, m.tenths);
    s += "\"><td>";
    appendNum(s, static_cast<std::int64_t>(m.block));
    s += "</td><td><code>";
    appendHtml(s, shown.vexName);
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

// The summaries of whole moves and reorderings, then one row per moved
// vertex: block, VEX file and line, old -> new, the offset and the length of
// the move. The kMoveRows largest moves are listed, in block and line order.
void movesTable(std::string& s, const std::vector<BlockDiff>& diffs, const std::vector<std::string>& lines,
                const std::vector<ShapeBlock>& older, const std::vector<ShapeBlock>& newer) {
    constexpr std::size_t kMoveRows = 1000;
    std::string summaries;
    std::vector<Move> moves;
    for (std::size_t j = 0; j < diffs.size(); ++j) {
        const BlockDiff& d = diffs[j];
        if (d.kind != Kind::compared || d.moved == 0) continue;
        if (d.whole || d.reordered) {
            summaries += "<li data-block=\"";
            appendNum(summaries, static_cast<std::int64_t>(j));
            summaries += "\">";
            appendHtml(summaries, lines[j]);
            summaries += "</li>";
            continue;
        }
        for (std::size_t k = 0; k < d.newCount; ++k)
            if (older[j].vertices[k] != newer[j].vertices[k])
                moves.push_back({j, k, tenthsOf(older[j].vertices[k], newer[j].vertices[k])});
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
         "title=\"in file order\">&#8645;</button></th></tr></thead><tbody>\n";
    for (const Move& m : moves) moveRow(s, m, older[m.block].vertices[m.vertex], newer[m.block]);
    s += "</tbody></table>\n";
}

// The summary on the console and the page, for the blocks of two images.
void comparison(MeshRun& run, const std::vector<ShapeBlock>& older, const std::vector<ShapeBlock>& newer,
                const std::string& oldName, const std::string& newName, std::string_view heading,
                std::string_view intro, std::string& page) {
    std::size_t count = std::max(older.size(), newer.size());
    std::vector<BlockDiff> diffs;
    std::vector<std::string> lines;
    for (std::size_t j = 0; j < count; ++j) {
        diffs.push_back(compare(older, newer, j));
        lines.push_back(summaryLine(j, diffs.back(), oldName, newName));
        run.out.put(lines.back());
        run.out.put('\n');
    }
    if (count == 0) run.out.put("no vertex block in either file\n");

    std::string& s = page;
    s.clear();
    pageHead(s, std::string(heading) + " \u2013 what moved");
    s += "<h1>";
    appendHtml(s, heading);
    s += "</h1>\n<p>";
    s += intro;
    s += " A vertex that moved is marked at its new place, with an arrow from its old place; the faces are those "
         "of the new file. A block that moved as a whole shows one arrow and a ghost of its old place. The tables "
         "below the view list every moved vertex and every block.</p>\n";
    pageViewer(s, true);
    if (count == 0) {
        s += "<p class=\"note\">Neither file holds a vertex block.</p>\n";
    } else {
        movesTable(s, diffs, lines, older, newer);
        blocksTable(s, diffs, lines);
    }
    pageScript(s, diffJson(newName, diffs, older, newer));
    pageEnd(s);
}

} // namespace

bool diffPage(MeshRun& run, const std::string& oldName, const std::string& newName, std::string& page) {
    std::vector<ShapeBlock> older, newer;
    if (!readShapeFile(run, oldName, older) || !readShapeFile(run, newName, newer)) return false;
    std::string intro = "Vertex k of block j in one file against vertex k of block j in the other.";
    comparison(run, older, newer, oldName, newName, oldName + " \u2192 " + newName, intro, page);
    return true;
}

bool previewPage(MeshRun& run, const std::string& name, std::string& page) {
    std::vector<ShapeBlock> older, newer;
    if (!readShapeFile(run, name, older) || !readRebuilt(run, name, newer)) return false;
    std::string intro;
    appendHtml(intro, name);
    intro = "The pending edits: <code>" + intro + "</code> as it is against what <code>vorn b " + intro +
            "</code> would write from its work files. Nothing is written until you run it.";
    comparison(run, older, newer, name, name, name + " \u2192 vorn b " + name, intro, page);
    return true;
}
