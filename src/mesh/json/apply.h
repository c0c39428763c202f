// `vorn-mesh apply`: new vertices, in VEX order, into the VEX files and the
// shape file, the write half of the interface that `vorn-mesh json` reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/base/state.h"
#include "mesh/json/json.h"

namespace vorn {

// Reads the edits file `editsName` (edits.h) for the shape file
// run.shFileName. Before anything is written it checks the document, that
// the shape file and every listed VEX file still have the fingerprints given,
// that each listed block has its VEX file's vertex count and that every
// coordinate fits -32768..32767. Then it replaces each VEX file whose
// vertices change, atomically and in the form the extraction writes, and,
// when the edits ask for it, rebuilds the shape file as `vorn b` does. A
// rebuild that fails puts the VEX files back as they were. The vertices are
// taken in the order given, or on the VEX lines that "lines" gives them;
// floats are rounded, halves away from zero; nothing else is matched or
// transformed. `written`, when given, gets each listed block's vertices as
// its VEX file holds them once the edits are applied.
Status meshApply(MeshRun& run, const std::string& editsName, std::vector<WrittenBlock>* written = nullptr);

} // namespace vorn
