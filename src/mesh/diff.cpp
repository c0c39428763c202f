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
#include "workfile/text.h"

namespace {

using Vertices = std::vector<std::array<std::int32_t, 3>>;

// The vertex blocks and polygons of a shape file as the extraction finds
// them, in memory: no work file is written, and the extraction's console text
// (block lines, the dump) is dropped. The vertices stay in the image, where
// blocks that overlap share their bytes.
bool readBlocks(MeshRun& run, const std::string& name, Run& shape) {
    shape.shFileName = name;
    if (!loadShape(shape)) {
        run.out.put(shape.out.buf);
        return false;
    }
    shape.out.fd = 1;
    shape.out.failed = true;  // a console that drops its text
    extractImage(shape, ExtractMode::counted);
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

struct BlockDiff {
    Kind kind = Kind::compared;
    std::size_t oldCount = 0, newCount = 0, moved = 0;
    std::int64_t largestTenths = 0;  // the largest move, in tenths of a unit
};

BlockDiff compare(const Run& older, const Run& newer, std::size_t j) {
    BlockDiff d;
    bool inOld = j < blockCount(older), inNew = j < blockCount(newer);
    d.oldCount = inOld ? vertexCount(older, j) : 0;
    d.newCount = inNew ? vertexCount(newer, j) : 0;
    if (!inNew) d.kind = Kind::onlyOld;
    else if (!inOld) d.kind = Kind::onlyNew;
    else if (d.oldCount != d.newCount) d.kind = Kind::countChanged;
    if (d.kind != Kind::compared) return d;
    for (std::size_t k = 0; k < d.newCount; ++k) {
        const auto a = vertexOf(older, j, k), b = vertexOf(newer, j, k);
        if (a == b) continue;
        ++d.moved;
        double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        d.largestTenths = std::max<std::int64_t>(d.largestTenths, std::llround(std::sqrt(dx * dx + dy * dy + dz * dz) * 10));
    }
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
    if (d.moved > 1 && d.moved == d.newCount) return "all";
    return d.moved > 0 ? "moved" : "same";
}

// Block j's entry in the page's data: its status, the shown file's
// vertices, triangles and edges, and for a compared block the old vertices;
// a block past the page's budget has its status only, and a note in `notes`.
void blockJson(std::string& json, std::size_t j, const BlockDiff& d, const Run& older, const Run& newer,
               PageLimits& budget, const PageLimits& limits, std::vector<std::string>& notes) {
    json += "{\"j\":";
    appendNum(json, static_cast<std::int64_t>(j));
    json += ",\"status\":\"";
    json += statusOf(d);
    json += '"';
    const Run& shown = d.kind == Kind::onlyOld ? older : newer;
    std::size_t n = vertexCount(shown, j);
    std::size_t held = d.kind == Kind::compared ? 2 * n : n;
    auto noteOf = [&](const std::string& text) { notes.push_back("block " + std::to_string(j) + ": " + text); };
    if (held > budget.vertices) {
        noteOf(verticesNote(limits));
        json += '}';
        return;
    }
    budget.vertices -= held;
    ShapeBlock geometry;
    readGeometry(shown, j, geometry, budget);
    if (geometry.triangles.cut || geometry.edges.cut) noteOf(cutNote(limits));
    // Coordinates from a shape file always fit 16 bits, and its blocks
    // count at most 65535 vertices.
    json += ",\"c\":2,\"w\":2,\"v\":";
    appendCoordinates(json, verticesOf(shown, j), true);
    std::vector<std::uint32_t> indices;
    for (const auto& t : geometry.triangles.items) indices.insert(indices.end(), t.begin(), t.end());
    json += ",\"t\":";
    appendIndices(json, indices, false);
    indices.clear();
    for (std::uint64_t e : geometry.edges.items) {
        indices.push_back(static_cast<std::uint32_t>(e >> 32));
        indices.push_back(static_cast<std::uint32_t>(e & 0xFFFFFFFF));
    }
    json += ",\"e\":";
    appendIndices(json, indices, false);
    if (d.kind == Kind::compared) {
        json += ",\"o\":";
        appendCoordinates(json, verticesOf(older, j), true);
    }
    json += '}';
}

// The table of every block under the view, each row with its summary line.
void movesTable(std::string& s, const std::vector<BlockDiff>& diffs, const std::vector<std::string>& lines) {
    s += "<table class=\"moves\"><tr><th>block</th><th>vertices before</th><th>after</th><th>moved</th>"
         "<th>largest move</th><th></th></tr>\n";
    for (std::size_t j = 0; j < diffs.size(); ++j) {
        const BlockDiff& d = diffs[j];
        std::string status = statusOf(d);
        s += "<tr id=\"row-";
        appendNum(s, static_cast<std::int64_t>(j));
        s += "\" class=\"";
        s += status == "all" ? "all" : (status == "same" || status == "moved") ? "" : "other";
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

} // namespace

bool diffPage(MeshRun& run, const std::string& oldName, const std::string& newName, std::string& page,
              const PageLimits& limits) {
    Run older, newer;  // the extraction's own tables, one per shape file
    if (!readBlocks(run, oldName, older) || !readBlocks(run, newName, newer)) return false;

    std::size_t count = std::max(blockCount(older), blockCount(newer));
    std::vector<BlockDiff> diffs;
    std::vector<std::string> lines, notes;
    PageLimits budget = limits;
    std::string json = "{\"kind\":\"diff\",\"title\":";
    appendJsonString(json, newName);
    json += ",\"blocks\":[";
    for (std::size_t j = 0; j < count; ++j) {
        diffs.push_back(compare(older, newer, j));
        lines.push_back(summaryLine(j, diffs.back(), oldName, newName));
        run.out.put(lines.back());
        run.out.put('\n');
        if (j > 0) json += ',';
        blockJson(json, j, diffs.back(), older, newer, budget, limits, notes);
    }
    json += "]}";
    if (count == 0) run.out.put("no vertex block in either file\n");

    std::string& s = page;
    s.clear();
    pageHead(s, oldName + " \u2192 " + newName + " \u2013 what moved");
    s += "<h1>";
    appendHtml(s, oldName);
    s += " &rarr; ";
    appendHtml(s, newName);
    s += "</h1>\n<p>Vertex k of block j in one file against vertex k of block j in the other. A vertex that "
         "moved is red at its new place, with an arrow from its old place (grey); the faces are those of the new "
         "file. The table below the view lists every block.</p>\n";
    pageViewer(s, true);

    pageScript(s, json);
    std::string().swap(json);  // its memory back before the table
    for (const std::string& text : notes) {
        s += "<p class=\"note\">";
        appendHtml(s, text);
        s += "</p>\n";
    }
    if (count == 0) s += "<p class=\"note\">Neither file holds a vertex block.</p>\n";
    else movesTable(s, diffs, lines);
    pageEnd(s);
    return true;
}
