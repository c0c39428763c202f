#include "extract/ext.h"

#include <new>

#include "core/helpers.h"
#include "core/message.h"
#include "core/shape.h"
#include "extract/discover.h"
#include "extract/dump.h"
#include "extract/export.h"

namespace vorn {

void extractImage(Run& run, ExtractMode mode) {
    discover(run);
    vertexBases(run);

    auto blocks = static_cast<std::size_t>(run.count_cod);
    run.face_count.assign(blocks, 0);
    run.face_index.assign(blocks, {});
    for (std::int32_t j = 0; j < run.count_cod; ++j) dumpBlock(run, j, mode);
}

Status ext(Run& run, ExtractMode mode, ExtractKeep* keep) {
    // Without a console the block lines and the dump go to a sink that drops
    // its text, as one whose console failed does; run.out is put back after.
    Sink console;
    bool dropping = false;
    auto drop = [&](bool on) {
        if (on == dropping) return;
        std::swap(console, run.out);
        dropping = on;
    };
    console.fd = 1;
    console.failed = true;
    // The tables grow with the shape file; memory that runs out while the
    // file is taken in is a read error: nothing has been written yet.
    try {
        if (!viewShape(run)) return Status::failure;
        drop(keep != nullptr && !keep->console);
        extractImage(run, mode);
        drop(false);
    } catch (const std::bad_alloc&) {
        drop(false);
        return fail(run, "sh File, (", run.shFileName, ") read error !");
    }
    return exportWork(run, keep);
}

} // namespace vorn
