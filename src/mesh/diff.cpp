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

// A block as the page draws it: its vertices, and the distinct triangles
// (fans of its polygons, corners ascending) and polygon edges (edgeKey) inside it.
struct ShapeBlock {
    Vertices vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<std::uint64_t> edges;
};

// The vertex blocks and polygons of a shape file as the extraction finds
// them, in memory: no work file is written, and the extraction's console text
// (block lines, the dump) is dropped.
bool readBlocks(MeshRun& run, const std::string& name, std::vector<ShapeBlock>& blocks) {
    Run shape;  // the extraction's own tables, for one shape file
    shape.shFileName = name;
    if (!loadShape(shape)) {
        run.out.put(shape.out.buf);
        return false;
    }
    shape.out.fd = 1;
    shape.out.failed = true;  // a console that drops its text
    extractImage(shape, ExtractMode::counted);
    blocks.assign(static_cast<std::size_t>(shape.count_cod), {});
    std::vector<std::int32_t> entries;
    for (std::size_t j = 0; j < blocks.size(); ++j) {
        ShapeBlock& b = blocks[j];
        const std::uint8_t* raw = imageBytes(shape) + shape.start_cod[j];
        for (std::int32_t k = 0; k < shape.size_cod[j]; ++k, raw += 6)
            b.vertices.push_back({hex2xyz(raw[0], raw[1]), hex2xyz(raw[2], raw[3]), hex2xyz(raw[4], raw[5])});
        auto n = static_cast<std::int64_t>(b.vertices.size());
        const std::int32_t base = sumvex(shape, static_cast<std::int32_t>(j));
        for (const face_slot& f : shape.face_index[j]) {
            // A slot's vertex numbers are read again from the image.
            entries.clear();
            for (std::int32_t k = 0; k < f.count; ++k) entries.push_back(slotEntry(shape, f, base, k));
            std::size_t count = entries.size();
            const std::int32_t* at = entries.data();
            if (!std::all_of(at, at + count, [n](std::int32_t i) { return i >= 0 && i < n; })) continue;
            for (std::size_t i = 0; i < count; ++i) {
                auto a = static_cast<std::uint64_t>(at[i]), c = static_cast<std::uint64_t>(at[(i + 1) % count]);
                if (a != c) b.edges.push_back(edgeKey(a, c));
            }
            forEachTriangle(at, count, [&](const std::array<std::uint32_t, 3>& t) { b.triangles.push_back(t); });
        }
        keepDistinct(b.triangles);
        keepDistinct(b.edges);
        // The lists stay for the page; the block's slots go, memory and all.
        b.triangles.shrink_to_fit();
        b.edges.shrink_to_fit();
        std::vector<face_slot>().swap(shape.face_index[j]);
    }
    return true;
}

enum class Kind { compared, countChanged, onlyOld, onlyNew };

struct BlockDiff {
    Kind kind = Kind::compared;
    std::size_t oldCount = 0, newCount = 0, moved = 0;
    std::int64_t largestTenths = 0;  // the largest move, in tenths of a unit
};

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

// The page's data: per block its status, the shown file's vertices, triangles
// and edges, and for a compared block the old vertices.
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
        // Coordinates from a shape file always fit 16 bits, and its blocks
        // count at most 65535 vertices.
        const ShapeBlock& shown = d.kind == Kind::onlyOld ? older[j] : newer[j];
        json += "\",\"c\":2,\"w\":2,\"v\":";
        appendCoordinates(json, shown.vertices, true);
        json += ",\"t\":";
        appendTriangles(json, shown.triangles, false);
        json += ",\"e\":";
        appendEdges(json, shown.edges, false);
        if (d.kind == Kind::compared) {
            json += ",\"o\":";
            appendCoordinates(json, older[j].vertices, true);
        }
        json += '}';
    }
    json += "]}";
    return json;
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

bool diffPage(MeshRun& run, const std::string& oldName, const std::string& newName, std::string& page) {
    std::vector<ShapeBlock> older, newer;
    if (!readBlocks(run, oldName, older) || !readBlocks(run, newName, newer)) return false;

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
    pageHead(s, oldName + " \u2192 " + newName + " \u2013 what moved");
    s += "<h1>";
    appendHtml(s, oldName);
    s += " &rarr; ";
    appendHtml(s, newName);
    s += "</h1>\n<p>Vertex k of block j in one file against vertex k of block j in the other. A vertex that "
         "moved is red at its new place, with an arrow from its old place (grey); the faces are those of the new "
         "file. The table below the view lists every block.</p>\n";
    pageViewer(s, true);

    pageScript(s, diffJson(newName, diffs, older, newer));
    if (count == 0) s += "<p class=\"note\">Neither file holds a vertex block.</p>\n";
    else movesTable(s, diffs, lines);
    pageEnd(s);
    return true;
}
