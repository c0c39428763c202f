// vorn-mesh's messages: one line on the console, its parts in order. A step
// that fails ends with
//     return fail(run, path, ": cannot be read");
// whether it answers with bool (false) or with a Status (Status::failure);
// fail(out, ...) (core/message.h) says it to a sink a caller passes to a
// stage to keep what it says.
#pragma once
#include "core/message.h"
#include "core/status.h"
#include "mesh/base/state.h"

namespace vorn {

template <typename... Parts>
Failure fail(MeshRun& run, const Parts&... parts) {
    return fail(run.out, parts...);
}

} // namespace vorn
