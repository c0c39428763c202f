// Coordinates edited in a 3D tool, brought back into the VEX files.
#pragma once
#include <string>

#include "mesh/base/state.h"

namespace vorn {

// Reads the OBJ file `objName`, matches its vertices to the blocks of the
// work directory of run.shFileName by the objects' names and by the faces
// (recovering an order a 3D tool changed), rounds every coordinate to the
// nearest integer and replaces each VEX file whose text changes, each
// atomically. Nothing is written unless every block's vertices and faces
// match, no block is turned or scaled against the work files (unless
// `transformed`), and every value fits 16 bits.
Status meshVex(MeshRun& run, const std::string& objName, bool transformed);

} // namespace vorn
