#include "mesh/obj/match.h"

#include <algorithm>
#include <set>

#include "mesh/base/message.h"
#include "mesh/obj/renumber.h"
#include "workfile/text.h"
#include "workfile/shown.h"

namespace vorn {

namespace {

constexpr std::size_t kNone = kNoVertex;
// The OBJ's part of one block: the vertices it owns, in file order, and its
// elements, in file order, with the objects they come from.
struct Side {
    std::vector<std::size_t> vertices;
    std::vector<const ObjElement*> elements;
    std::vector<const ObjObject*> objects;
    std::vector<std::size_t> objectVertices;  // owned vertices per object
};

// What identifies vertices: polygons (three or more numbers) and lines of two
// different vertices. A list of one vertex, or a line from a vertex to itself,
// says only that the vertex exists; importers keep or drop such elements, so
// they are not compared.
bool isPolygon(std::size_t count) { return count >= 3; }

std::string objectsText(const Side& side) {
    if (side.objects.empty()) return "no object";
    std::string s = side.objects.size() == 1 ? "object " : "objects ";
    for (std::size_t i = 0; i < side.objects.size(); ++i) s += (i ? ", " : "") + shownName(side.objects[i]->name);
    return s;
}

// "1 vertex", "2 vertices"; "1 polygon", "2 polygons".
std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// A face or an element in a message shows this many numbers at most, then its
// count: a polygon of millions of vertices stays a line one can read.
constexpr std::size_t kShownNumbers = 16;

std::string moreText(std::size_t shown, std::size_t count) {
    return shown < count ? " ... (" + std::to_string(count) + " numbers)" : std::string();
}

std::string listText(Face list) {
    std::string s;
    const std::size_t shown = std::min(list.size(), kShownNumbers);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i) s += ',';
        s += std::to_string(list[i]);
    }
    return s + moreText(shown, list.size());
}

std::string elementText(const ObjFile& file, const ObjElement& e) {
    std::string s(1, e.kind);
    const std::size_t shown = std::min(e.count, kShownNumbers);
    for (std::size_t i = e.first; i < e.first + shown; ++i) {
        s += ' ';
        s += std::to_string(file.indices[i] + 1);
    }
    return s + moreText(shown, e.count);
}

// The objects that own each vertex: the first object whose element names it,
// or else the object whose v lines hold it. Converters write every v line
// first and the groups' elements after them; a vertex that a named object's
// v lines hold belongs to that object only.
bool assignOwners(MeshRun& run, const std::string& path, const ObjFile& file, std::vector<std::size_t>& owner) {
    std::vector<std::size_t> holder(file.vertices.size(), 0);
    for (std::size_t o = 0; o < file.objects.size(); ++o)
        for (std::size_t v = file.objects[o].firstVertex; v < file.objects[o].endVertex; ++v) holder[v] = o;
    // Objects of one block may share vertices (a converter splits a mesh by
    // its kinds of element); objects of different blocks may not.
    std::vector<std::int64_t> key(file.objects.size());
    for (std::size_t o = 0; o < file.objects.size(); ++o) {
        std::int64_t j = file.objects[o].named ? objectBlock(file.objects[o].name) : -1;
        key[o] = j >= 0 ? j : -1 - static_cast<std::int64_t>(o);
    }
    auto objectName = [&](std::size_t o) {
        return file.objects[o].named ? "object " + shownName(file.objects[o].name) : std::string("no object");
    };
    owner.assign(file.vertices.size(), kNone);
    for (std::size_t o = 0; o < file.objects.size(); ++o)
        for (const ObjElement& e : file.objects[o].elements)
            for (std::size_t i = e.first; i < e.first + e.count; ++i) {
                auto v = static_cast<std::size_t>(file.indices[i]);
                if (owner[v] == kNone && (!file.objects[holder[v]].named || key[holder[v]] == key[o])) owner[v] = o;
                if (owner[v] != kNone && key[owner[v]] == key[o]) continue;
                std::size_t other = owner[v] == kNone ? holder[v] : owner[v];
                fail(run, lineAt(path, e.line) + elementText(file, e) + " in " +
                              objectName(o) + " names vertex " + std::to_string(v + 1) + " of " + objectName(other),
                              kNothingWritten);
                return false;
            }
    for (std::size_t v = 0; v < owner.size(); ++v)
        if (owner[v] == kNone) owner[v] = holder[v];
    return true;
}

std::string noBlockText(const ObjObject& o, std::size_t count) {
    if (!o.named)
        return count == 1 ? "1 vertex before the first object is in no block: delete it or put it in an object block_<j>"
                          : std::to_string(count) + " vertices before the first object are in no block: delete them "
                                                    "or put them in an object block_<j>";
    return "object " + shownName(o.name) + " (" + std::to_string(count) + (count == 1 ? " vertex" : " vertices") +
           ") is no block: delete it or name it block_<j>";
}

// The objects named block_<j> (any suffix) to block j, several objects of one
// block joined in file order. owner[v] is the object of OBJ vertex v, owned[o]
// the number of vertices object o holds.
bool assignByName(MeshRun& run, const std::string& path, const WorkSet& set, const ObjFile& file,
                  const std::vector<std::size_t>& byName, const std::vector<std::size_t>& owner,
                  const std::vector<std::size_t>& owned, std::vector<Side>& sides) {
    for (std::size_t o : byName) {
        const ObjObject& obj = file.objects[o];
        std::int64_t j = objectBlock(obj.name);
        if (j >= set.blockCount) {
            fail(run, lineAt(path, obj.line) + "object " + shownName(obj.name) + " names block " +
                          std::to_string(j) + ", the work files have " + std::to_string(set.blockCount) + " blocks",
                          kNothingWritten);
            return false;
        }
        Side& side = sides[static_cast<std::size_t>(j)];
        side.objects.push_back(&obj);
        side.objectVertices.push_back(owned[o]);
        for (const ObjElement& e : obj.elements) side.elements.push_back(&e);
    }
    for (std::size_t v = 0; v < owner.size(); ++v)
        sides[static_cast<std::size_t>(objectBlock(file.objects[owner[v]].name))].vertices.push_back(v);
    return true;
}

// File order: the one object's `total` vertices cut into the blocks' counts
// (`want` in all), each element in the block of its vertices.
bool assignInFileOrder(MeshRun& run, const std::string& path, const WorkSet& set, const ObjFile& file,
                       const ObjObject& obj, std::size_t total, std::size_t want, const std::vector<std::size_t>& owner,
                       std::vector<Side>& sides) {
    std::string what = obj.named ? "the vertices of its one object " + shownName(obj.name) : "its vertices";
    if (total != want) {
        fail(run, path + ": no object is named block_<j>, so " + what + " are taken in file order: " +
                      counted(total, "vertex", "vertices") + ", the blocks have " + std::to_string(want) +
                      (total < want ? ": vertices were merged or deleted in the 3D tool"
                                    : ": vertices were added in the 3D tool"), kNothingWritten);
        return false;
    }
    std::vector<std::size_t> blockOf(file.vertices.size(), kNone);
    std::size_t row = 0;
    for (std::size_t v = 0; v < owner.size(); ++v) {
        while (sides[row].vertices.size() == set.blocks[row].vertices.size()) ++row;
        sides[row].vertices.push_back(v);
        blockOf[v] = row;
    }
    for (Side& side : sides) {
        side.objects.push_back(&obj);
        side.objectVertices.push_back(side.vertices.size());
    }
    for (const ObjElement& e : obj.elements) {
        if (e.count == 0) continue;
        std::size_t first = blockOf[static_cast<std::size_t>(file.indices[e.first])];
        for (std::size_t i = e.first; i < e.first + e.count; ++i) {
            std::size_t here = blockOf[static_cast<std::size_t>(file.indices[i])];
            if (here == first) continue;
            fail(run, lineAt(path, e.line) + elementText(file, e) + " joins block " +
                          std::to_string(std::min(first, here)) + " and block " + std::to_string(std::max(first, here)) +
                          " (no object is named block_<j>, so " + what +
                          " are taken in file order): vertices were reordered across the blocks", kNothingWritten);
            return false;
        }
        sides[first].elements.push_back(&e);
    }
    return true;
}

// Which OBJ vertices and elements go to which block: by the objects' names
// (assignByName), or, for a file whose one object holding vertices is not so
// named, in file order across the blocks (assignInFileOrder).
bool assignBlocks(MeshRun& run, const std::string& path, const WorkSet& set, const ObjFile& file,
                  std::vector<Side>& sides) {
    sides.assign(set.blocks.size(), {});
    std::vector<std::size_t> owner;
    if (!assignOwners(run, path, file, owner)) return false;
    std::vector<std::size_t> owned(file.objects.size(), 0);
    for (std::size_t o : owner) ++owned[o];

    std::vector<std::size_t> byName, others;
    for (std::size_t o = 0; o < file.objects.size(); ++o) {
        if (owned[o] == 0) continue;
        (file.objects[o].named && objectBlock(file.objects[o].name) >= 0 ? byName : others).push_back(o);
    }
    std::size_t want = 0;
    for (const MeshBlock& b : set.blocks) want += b.vertices.size();

    auto refuseOther = [&](std::size_t o) {
        const ObjObject& obj = file.objects[o];
        fail(run, path + (obj.named ? " line " + std::to_string(obj.line) : "") + ": " + noBlockText(obj, owned[o]),
             kNothingWritten);
        return false;
    };

    if (!byName.empty()) {
        if (!others.empty()) return refuseOther(others.front());
        return assignByName(run, path, set, file, byName, owner, owned, sides);
    }
    if (others.size() > 1) {
        // The object to name is one that is not the model itself.
        std::size_t pick = others.front();
        for (std::size_t o : others)
            if (owned[o] != want) {
                pick = o;
                break;
            }
        return refuseOther(pick);
    }
    if (others.empty()) {
        if (want == 0) return true;
        fail(run, path + ": no vertices, the blocks have " + std::to_string(want), kNothingWritten);
        return false;
    }
    return assignInFileOrder(run, path, set, file, file.objects[others.front()], owned[others.front()], want, owner,
                             sides);
}

struct Pairing {
    std::vector<std::size_t> map;  // block vertex -> OBJ vertex
    bool reordered = false;
};

// The rows of `rows` whose vertex set no earlier row has, nor, for lines,
// any polygon of `polygons` as one of its edges.
std::vector<std::size_t> distinctLists(const MeshBlock& b, const std::vector<std::size_t>& rows,
                                       const std::vector<std::size_t>& polygons) {
    std::set<std::vector<std::int64_t>> seen;
    for (std::size_t i : polygons) {
        const Face f = b.faces[i];
        for (std::size_t t = 0; t < f.size(); ++t)
            seen.insert({std::min(f[t], f[(t + 1) % f.size()]), std::max(f[t], f[(t + 1) % f.size()])});
    }
    std::vector<std::size_t> kept;
    for (std::size_t i : rows) {
        const Face f = b.faces[i];
        std::vector<std::int64_t> key(f.size());
        for (std::size_t t = 0; t < f.size(); ++t) key[t] = f[t];
        std::sort(key.begin(), key.end());
        if (seen.insert(key).second) kept.push_back(i);
    }
    return kept;
}

// The elements that identify vertices, on both sides of one block: rows of
// b.faces inside the block, and the side's OBJ elements.
struct Identifying {
    std::vector<std::size_t> blockPolygons, blockLines;
    std::vector<const ObjElement*> objPolygons, objLines;
};

Identifying identifying(const ObjFile& file, const MeshBlock& b, const Side& side) {
    Identifying id;
    std::size_t n = b.vertices.size();
    for (std::size_t i = 0; i < b.faces.size(); ++i) {
        const Face f = b.faces[i];
        bool inside = true;
        for (std::size_t t = 0; t < f.size() && inside; ++t) inside = inBlock(f[t], n);
        if (!inside) continue;
        if (isPolygon(f.size())) id.blockPolygons.push_back(i);
        else if (f.size() == 2 && f[0] != f[1]) id.blockLines.push_back(i);
    }
    for (const ObjElement* e : side.elements) {
        if (isPolygon(e->count)) id.objPolygons.push_back(e);
        else if (e->count == 2 && file.indices[e->first] != file.indices[e->first + 1]) id.objLines.push_back(e);
    }
    return id;
}

// The side holds as many vertices as the block; otherwise the message says
// what the 3D tool did.
bool vertexCountsAgree(MeshRun& run, const std::string& path, const MeshBlock& b, const Side& side,
                       const Identifying& id) {
    std::size_t n = b.vertices.size(), got = side.vertices.size();
    if (got == n) return true;
    const std::string head = path + ": " + blockText(b) + " has ";
    const std::string objects = objectsText(side);
    if (side.objects.empty()) {
        fail(run, head + counted(n, "vertex", "vertices") + " and no object block_" + std::to_string(b.number) +
                      " in the OBJ", kNothingWritten);
    } else if (got < n) {
        fail(run, head + counted(n, "vertex", "vertices") + ", " + objects + " " + std::to_string(got) +
                      ": vertices were merged or deleted in the 3D tool (no Merge by Distance)", kNothingWritten);
    } else {
        std::size_t copies = 0;
        for (std::size_t c : side.objectVertices) copies += c == n;
        if (copies > 1) {
            fail(run, path + ": " + blockText(b) + " is in the OBJ more than once, " + objects +
                          ": delete the reference copy or leave it out of the export", kNothingWritten);
        } else if (id.objPolygons.size() > id.blockPolygons.size()) {
            fail(run, head + counted(n, "vertex", "vertices") + " and " +
                          counted(id.blockPolygons.size(), "polygon", "polygons") + ", " + objects + " " +
                          std::to_string(got) + " and " + std::to_string(id.objPolygons.size()) +
                          ": a modifier was applied or the mesh subdivided (export with Apply Modifiers off)",
                          kNothingWritten);
        } else {
            fail(run, head + counted(n, "vertex", "vertices") + ", " + objects + " " + std::to_string(got) +
                          ": vertices were added in the 3D tool", kNothingWritten);
        }
    }
    return false;
}

// As many polygons and lines on both sides, once the repeats importers drop
// are passed over (id's block rows are then those kept).
bool elementCountsAgree(MeshRun& run, const std::string& path, const MeshBlock& b, const Side& side,
                        Identifying& id) {
    // Importers drop a polygon that repeats another's vertices, and a line
    // that repeats another line or a polygon's edge (it is no loose edge
    // then); such an element identifies no vertex the other does not.
    if (id.objPolygons.size() < id.blockPolygons.size()) {
        std::vector<std::size_t> kept = distinctLists(b, id.blockPolygons, {});
        if (kept.size() == id.objPolygons.size()) id.blockPolygons = kept;
    }
    if (id.objLines.size() < id.blockLines.size()) {
        std::vector<std::size_t> kept = distinctLists(b, id.blockLines, id.blockPolygons);
        if (kept.size() == id.objLines.size()) id.blockLines = kept;
    }
    const std::string head = path + ": " + blockText(b) + " has ";
    const std::string objects = objectsText(side);
    if (id.objPolygons.size() != id.blockPolygons.size()) {
        std::size_t triangles = 0;
        for (std::size_t i : id.blockPolygons) triangles += b.faces[i].size() - 2;
        bool split = id.objPolygons.size() == triangles;
        fail(run, head + counted(id.blockPolygons.size(), "polygon", "polygons") + ", " + objects + " " +
                      std::to_string(id.objPolygons.size()) +
                      (split ? ": the polygons were split into triangles (export without triangulating)"
                             : ": polygons were added or removed in the 3D tool"), kNothingWritten);
        return false;
    }
    if (id.objLines.size() != id.blockLines.size()) {
        fail(run, head + counted(id.blockLines.size(), "line", "lines") + " of two vertices, " + objects + " " +
                      std::to_string(id.objLines.size()) + ": lines were added or removed in the 3D tool",
                      kNothingWritten);
        return false;
    }
    return true;
}

// Each block polygon and line paired with the OBJ element in its place; the
// renumbering they fix, or the message why there is none.
bool pairElements(MeshRun& run, const std::string& path, const ObjFile& file, const MeshBlock& b, const Side& side,
                  const Identifying& id, std::vector<std::int64_t>& back, std::vector<std::int64_t>& local,
                  Pairing& pairing) {
    std::vector<ListPair> pairs;
    std::vector<std::size_t> rows;
    for (int kind = 0; kind < 2; ++kind) {
        const auto& blockRows = kind == 0 ? id.blockPolygons : id.blockLines;
        const auto& elements = kind == 0 ? id.objPolygons : id.objLines;
        for (std::size_t i = 0; i < blockRows.size(); ++i) {
            pairs.push_back({b.faces[blockRows[i]], elements[i]});
            rows.push_back(blockRows[i]);
        }
    }
    auto faceText = [&](std::size_t i) {
        const ObjElement& e = *pairs[i].element;
        return lineAt(path, e.line) + blockText(b) + " face " + std::to_string(rows[i] + 1) + " (" +
               listText(pairs[i].face) + ") is " + elementText(file, e) + " in " + objectsText(side);
    };
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].face.size() == pairs[i].element->count) continue;
        return fail(run, faceText(i) +
                             ", which no renumbering of the vertices matches: faces were changed in the 3D tool",
                             kNothingWritten);
    }
    Renumbering r = renumber(file, b, side.vertices, pairs, back, local);
    using Kind = Renumbering::Kind;
    switch (r.kind) {
    case Kind::kept:
    case Kind::recovered:
        pairing.map = std::move(r.map);
        return true;
    case Kind::failed:
        return fail(run, faceText(r.pair) +
                             ", which no renumbering of the vertices matches: faces were changed in the 3D tool",
                             kNothingWritten);
    case Kind::reversed: return fail(run, faceText(r.pair) + ": its winding was reversed in the 3D tool",
                                     kNothingWritten);
    case Kind::ambiguous:
    case Kind::tooMany: break;
    }
    const ListPair& p = pairs[r.pair];
    std::string what = !r.single ? "its faces from face " + std::to_string(rows[r.pair] + 1) + " on match"
                       : p.face.size() == 2 ? "its line of two vertices (face " + std::to_string(rows[r.pair] + 1) + ") matches"
                                             : "its polygon (face " + std::to_string(rows[r.pair] + 1) + ") matches";
    std::string ways = r.kind == Kind::tooMany ? " in too many ways to try" : " in " + std::to_string(r.ways) + " ways";
    return fail(run, lineAt(path, p.element->line) + blockText(b) + ": " + what + ways +
                         " after the 3D tool reordered it; export with the vertex order kept", kNothingWritten);
}

bool matchBlock(MeshRun& run, const std::string& path, const ObjFile& file, const MeshBlock& b, const Side& side,
                std::vector<std::int64_t>& back, std::vector<std::int64_t>& local, Pairing& pairing) {
    std::size_t n = b.vertices.size();
    Identifying id = identifying(file, b, side);
    if (!vertexCountsAgree(run, path, b, side, id) || !elementCountsAgree(run, path, b, side, id)) return false;
    if (!pairElements(run, path, file, b, side, id, back, local, pairing)) return false;
    // The vertices in no polygon or line, in their order on both sides. Every
    // OBJ vertex an element names is the side's, so both sides have as many
    // left; the bound only guards that count.
    std::size_t next = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (pairing.map[k] != kNone) continue;
        while (next < side.vertices.size() && back[side.vertices[next]] >= 0) ++next;
        if (next == side.vertices.size()) {
            fail(run, path + ": " + blockText(b) + ": " + objectsText(side) + " names vertices of another block",
                 kNothingWritten);
            return false;
        }
        pairing.map[k] = side.vertices[next];
        back[side.vertices[next]] = static_cast<std::int64_t>(k);
    }
    for (std::size_t k = 0; k < n; ++k) pairing.reordered = pairing.reordered || pairing.map[k] != side.vertices[k];
    return true;
}

} // namespace

std::string blockText(const MeshBlock& b) { return "block " + std::to_string(b.number) + " (" + shownName(b.vexName) + ")"; }

bool matchBlocks(MeshRun& run, const std::string& path, const WorkSet& set, const ObjFile& file,
                 std::vector<BlockMatch>& matches) {
    std::vector<Side> sides;
    if (!assignBlocks(run, path, set, file, sides)) return false;
    matches.assign(set.blocks.size(), {});
    std::vector<std::int64_t> back(file.vertices.size(), -1);  // blocks own disjoint OBJ vertices
    std::vector<std::int64_t> local(file.vertices.size(), -1);
    for (const MeshBlock& b : set.blocks) {
        auto row = static_cast<std::size_t>(b.number);
        Pairing pairing;
        if (!matchBlock(run, path, file, b, sides[row], back, local, pairing)) return false;
        for (std::size_t v : pairing.map) matches[row].vertices.push_back(&file.vertices[v]);
        matches[row].reordered = pairing.reordered;
    }
    return true;
}

} // namespace vorn
