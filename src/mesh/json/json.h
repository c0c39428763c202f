// `vorn-mesh json`: the work files of a shape file as one JSON document, the
// read half of the interface for scripts and the 3D tool's add-on (the write
// half is apply.h).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/base/json_text.h"
#include "mesh/base/state.h"

namespace vorn {

// The version both documents carry in "vorn_mesh_json".
inline constexpr int kJsonVersion = 2;

// Prints the document for the work directory of run.shFileName to run.out.
// Refuses what `view` and `obj` refuse, with their one-line messages, and
// prints no document then. Memory holds one line of a work file, not a block.
Status meshJson(MeshRun& run);

// The compact form of the document, for the add-on: the same keys but for
// each block's lists, which come as base64 of little-endian arrays ready to
// load into a mesh: "vertices" x, y, z as 32-bit floats, and as 32-bit
// integers "sizes" and "corners" (the polygons of surfaceOf) and "edges"
// (its edges, two numbers each); "doubled" counts the polygons left out.
// The work files are read once, whole, and checked before anything is
// printed; the fingerprints are of the bytes read.
Status meshJsonCompact(MeshRun& run);

// The extraction of `vorn e` (the same work files, under the lock the caller
// holds), then the compact document of what it wrote, made from memory: the
// blocks as the work files hold them, the fingerprints of the bytes written
// and of the shape file as read. The console text is dropped but for the
// extraction's notices ("kept PATH as KEPT: ..."), which are the document's
// notices; a failure prints the extraction's message alone.
Status meshJsonExtract(MeshRun& run);

// The fingerprints alone: the document's keys up to each block's
// "fingerprint", the VEX files hashed and not read as text (nothing is
// checked but that they are there to be read), for a reader that keeps the
// fingerprints of what it just wrote. The blocks in `written` also give
// their "vertices" as the compact form does, those that the caller wrote.
struct WrittenBlock {
    std::int32_t number = 0;
    std::vector<std::array<std::int32_t, 3>> vertices;
};
Status meshJsonFingerprints(MeshRun& run, const std::vector<WrittenBlock>* written = nullptr);

} // namespace vorn
