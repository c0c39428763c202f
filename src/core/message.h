// vorn's failure messages: one line on the console, its parts in order, and
// the failure returned, so a stage ends with
//     return fail(run, "open ", path, " error!");
#pragma once
#include "core/run.h"
#include "core/status.h"

namespace vorn {

template <typename... Parts>
Status fail(Run& run, const Parts&... parts) {
    (run.out.put(parts), ...);
    run.out.put('\n');
    return Status::failure;
}

} // namespace vorn
