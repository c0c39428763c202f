// The rebuild, operation `b`: edited VEX files back into the shape file.
#pragma once
#include <cstdint>

#include "core/run.h"
#include "rebuild/apply.h"

namespace vorn {

// Everything `vorn b` does but the write: loads the shape file named by
// run.shFileName into run.shbuf, reads its work directory and applies the VEX
// files to the image, saying to `said` what `vorn b` prints (the run's
// console, or a sink the caller passes). On ok run.shbuf holds the image
// `vorn b` would write; on failure nothing is to be written. With `rb` the
// rebuild's tables are kept there: the files taken, and the lines of the
// blocks the edits make or unmake.
Status rebuildImage(Run& run, Sink& said, Rebuild* rb = nullptr);

// rebuildImage, then the image written back over the shape file.
Status build(Run& run);

} // namespace vorn
