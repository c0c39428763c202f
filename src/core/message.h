// Failure messages: one line, its parts in order, and the failure returned,
// so a stage ends with
//     return fail(run, "open ", path, " error!");
// The line goes to the run's console, or to a sink the caller passed to keep
// what a stage says (fail(out, ...)), whose failure answers as false or as a
// Status, whichever the stage returns.
#pragma once
#include "core/run.h"
#include "core/status.h"
#include "platform/console/sink.h"

namespace vorn {

struct Failure {
    constexpr operator bool() const { return false; }
    constexpr operator Status() const { return Status::failure; }
};

template <typename... Parts>
Failure fail(Sink& out, const Parts&... parts) {
    (out.put(parts), ...);
    out.put('\n');
    return {};
}

template <typename... Parts>
Status fail(Run& run, const Parts&... parts) {
    return fail(run.out, parts...);
}

} // namespace vorn
