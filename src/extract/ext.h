// The extraction, operations `e` (mode 0) and `o` (mode 1).
#pragma once
#include "driver/run.h"

// Everything the extraction does in memory: discovery, the index bases, the
// block pass (dump, polygon decoding) over the image already in run.shbuf (or
// run.mapped) and run.size. The work-file texts then come from vexText,
// edgText and facText.
void extractImage(Run& run, int mode);

Status ext(Run& run, int mode);
