// vorn-mesh: the work files of a shape file as a page (view) and as an OBJ
// file (obj); coordinates from an OBJ file back into the VEX files (vex); a
// page that compares two shape files, or one with what vorn b would make of
// it (diff); the blocks as a JSON document (json), and edited vertices from
// such a document written back (apply).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/base/state.h"

namespace vorn {

// Runs the command `args` (the arguments after the program's name) asks for.
Status meshMain(MeshRun& run, const std::vector<std::string>& args);

// Where a command writes: "<base>.<extension>" beside the shape file.
std::filesystem::path outputPath(const MeshRun& run, const std::string& extension);

} // namespace vorn
