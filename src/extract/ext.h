// The extraction, operations `e` and `o`.
#pragma once
#include "core/run.h"
#include "extract/mode.h"

namespace vorn {

// Everything the extraction does in memory: discovery, the index bases, the
// block pass (dump, polygon decoding) over the image already in run.shbuf (or
// run.mapped) and run.size. The work-file texts then come from vexText,
// edgText and facText.
void extractImage(Run& run, ExtractMode mode);

Status ext(Run& run, ExtractMode mode);

} // namespace vorn
