// The shape file, loaded into the run's image.
#pragma once
#include "core/run.h"

namespace vorn {

// Loads the shape file named by run.shFileName whole into run.shbuf and
// run.size. On failure says "sh File, (NAME) open error !" or
// "sh File, (NAME) read error !" to `said` and returns false.
bool loadShape(Run& run, Sink& said);

// The same for reading only: the file is mapped into run.mapped where the
// platform allows (run.shbuf stays empty), read into run.shbuf otherwise.
// Read the image through imageBytes(run).
bool viewShape(Run& run, Sink& said);

// Both with their message on the run's console.
inline bool loadShape(Run& run) { return loadShape(run, run.out); }
inline bool viewShape(Run& run) { return viewShape(run, run.out); }

} // namespace vorn
