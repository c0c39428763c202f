// vorn-mesh: the work files of a shape file as a picture and as an OBJ file,
// and coordinates from an OBJ file back into the VEX files.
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
