// Wavefront OBJ: written from the work files, read back from a 3D tool.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/work/packed.h"
#include "mesh/base/state.h"
#include "mesh/work/work.h"

namespace vorn {

// The OBJ text of a listed work set (listWorkSet), read block by block from
// its work files as streams and handed to put(text) in pieces of about a
// MiB, so memory holds one block's vertices and one piece, not the text: a
// comment naming the shape file, then per block "o block_<j>", its v lines
// in VEX order, its polygons as f lines (two vertices: l, one vertex: p),
// numbered over the whole file from 1, then one "l a a" per loose vertex (one
// that no list of two or more vertices names), so that importers which drop
// unused vertices or p elements keep it in its place. A polygon that names a
// vertex outside its block is left out and counted in leftOut[j]. False
// after a message when a work file fails, or without one when put does.
bool objText(MeshRun& run, WorkSet& set, std::string_view shapeName, std::vector<std::int64_t>& leftOut,
             const std::function<bool(std::string_view)>& put);

// A v line: the first three numbers (w or colour values after them are
// ignored), where their text as written lies in ObjFile::numbers (number i
// is [at[i], at[i + 1])), and the line number (from 1).
struct ObjVertex {
    std::array<double, 3> value{};
    std::array<std::uint32_t, 4> at{};
    std::int64_t line = 0;
};

// An f, l or p element: its vertex numbers, counted over the file from 0,
// held at [first, first + count) of ObjFile::indices.
struct ObjElement {
    std::size_t first = 0, count = 0;
    char kind = 'f';
    std::int64_t line = 0;
};

// One object: from its o line to the next (or, in a file without o lines,
// from its g line to the next). The first object holds what comes before any
// such line and has no name. Vertices are counted over the file from 0.
struct ObjObject {
    std::string name;
    bool named = false;
    std::int64_t line = 0;
    std::size_t firstVertex = 0, endVertex = 0;  // the v lines inside the object
    std::vector<ObjElement> elements;
};

// An element's vertex number as held: at most 32 bits, as no file that memory
// can hold has more vertices (each ObjVertex takes 48 bytes); in 1 or 2 bytes
// while the file's numbers fit them.
using ObjIndex = std::uint32_t;

struct ObjFile {
    std::vector<ObjVertex> vertices;
    PackedIndices indices;
    std::vector<ObjObject> objects;
    std::string numbers;  // the v lines' numbers as written, one after another
};

// Number i of vertex v as the OBJ file writes it.
inline std::string_view objNumber(const ObjFile& file, const ObjVertex& v, std::size_t i) {
    return std::string_view(file.numbers).substr(v.at[i], v.at[i + 1] - v.at[i]);
}

// Reads the v, f, l, p, o and g lines of the file at `at` (named `path` in
// messages) in pieces, so memory holds what is kept, not the text; every
// other statement is ignored. A file that cannot be opened or read prints
// "PATH: cannot be opened" or "PATH: cannot be read"; a v line without three
// numbers, or an element naming a vertex the file does not have, prints
// "PATH line K: ..."; each returns false.
bool readObj(MeshRun& run, std::string_view path, const std::filesystem::path& at, ObjFile& file);

// The block an object's name names: "block_<j>", optionally followed by
// anything that does not continue the number (a tool's mesh name or
// duplicate suffix: "block_5_Mesh", "block_5.001", "block_5-0"); -1 otherwise.
std::int64_t objectBlock(std::string_view name);

} // namespace vorn
