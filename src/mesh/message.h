// vorn-mesh's messages: one line on the console, its parts in order, and
// false returned, so a step ends with
//     return fail(run, path, ": cannot be read");
#pragma once
#include "mesh/state.h"

template <typename... Parts>
bool fail(MeshRun& run, const Parts&... parts) {
    (run.out.put(parts), ...);
    run.out.put('\n');
    return false;
}
