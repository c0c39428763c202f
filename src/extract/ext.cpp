#include "extract/ext.h"

#include <new>

#include "core/helpers.h"
#include "core/message.h"
#include "core/shape.h"
#include "extract/discover.h"
#include "extract/dump.h"
#include "extract/export.h"

namespace vorn {

void extractImage(Run& run, ExtractMode mode, BlockText text) {
    discover(run, text);
    vertexBases(run);

    auto blocks = static_cast<std::size_t>(run.count_cod);
    run.face_count.assign(blocks, 0);
    run.face_index.assign(blocks, {});
    for (std::int32_t j = 0; j < run.count_cod; ++j) dumpBlock(run, j, mode, text);
}

Status ext(Run& run, ExtractMode mode, ExtractKeep* keep) {
    // The tables grow with the shape file; memory that runs out while the
    // file is taken in is a read error: nothing has been written yet.
    Sink& said = extractMessages(run, keep);
    try {
        if (!viewShape(run, said)) return Status::failure;
        extractImage(run, mode, keep != nullptr ? keep->text : BlockText::printed);
    } catch (const std::bad_alloc&) {
        return fail(said, "sh File, (", run.shFileName, ") read error !");
    }
    return exportWork(run, keep);
}

} // namespace vorn
