// Wavefront OBJ: written from the work files, read back from a 3D tool.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/state.h"
#include "mesh/work.h"

// The OBJ text of a work set: a comment naming the shape file, then per block
// "o block_<j>", its v lines in VEX order, its polygons as f lines (two
// vertices: l, one vertex: p), numbered over the whole file from 1. A polygon
// that names a vertex outside its block is left out and counted in
// leftOut[j].
std::string objText(const WorkSet& set, std::string_view shapeName, std::vector<std::int64_t>& leftOut);

// A v line: the first three numbers (w or colour values after them are
// ignored), with their text as written and the line number (from 1).
struct ObjVertex {
    std::array<double, 3> value{};
    std::array<std::string_view, 3> text{};
    std::int64_t line = 0;
};

// The vertices from one o line to the next; the first object holds those
// before any o line and has no name.
struct ObjObject {
    std::string name;
    bool named = false;
    std::int64_t line = 0;
    std::vector<ObjVertex> vertices;
};

// Reads the v and o lines of `text`; every other statement is ignored. The
// views in the result point into `text`. A v line without three numbers
// prints "PATH line K: ..." and returns false.
bool readObj(MeshRun& run, std::string_view path, std::string_view text, std::vector<ObjObject>& objects);

// The block an object's name names: "block_<j>", optionally followed by "_"
// and more (a tool's mesh name); -1 otherwise.
std::int64_t objectBlock(std::string_view name);
