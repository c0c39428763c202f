// vorn-mesh's messages: one line on the console, its parts in order. A step
// that fails ends with
//     return fail(run, path, ": cannot be read");
// whether it answers with bool (false) or with a Status (Status::failure).
#pragma once
#include "core/status.h"
#include "mesh/base/state.h"

namespace vorn {

struct Failure {
    constexpr operator bool() const { return false; }
    constexpr operator Status() const { return Status::failure; }
};

// The message goes to `out`: the console, or a sink a caller passes to a
// stage to keep what it says.
template <typename... Parts>
Failure fail(Sink& out, const Parts&... parts) {
    (out.put(parts), ...);
    out.put('\n');
    return {};
}

template <typename... Parts>
Failure fail(MeshRun& run, const Parts&... parts) {
    return fail(run.out, parts...);
}

} // namespace vorn
