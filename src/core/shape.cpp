#include "core/shape.h"

#include "core/message.h"
#include "platform/fileio.h"
#include "platform/paths.h"

namespace vorn {

bool loadShape(Run& run, Sink& said) {
    ReadResult res = readWholeFile(pathOf(run.shFileName), run.shbuf);
    if (res != ReadResult::ok) {
        run.shbuf.clear();
        return fail(said, "sh File, (", run.shFileName, res == ReadResult::openError ? ") open error !" : ") read error !");
    }
    run.size = static_cast<std::int32_t>(run.shbuf.size());
    return true;
}

bool viewShape(Run& run, Sink& said) {
    // A file that cannot be mapped is read; one that fails a test fails it
    // again in loadShape, which says the message.
    if (mapWholeFile(pathOf(run.shFileName), run.mapped) != MapResult::ok) return loadShape(run, said);
    if (run.mapped.data != nullptr) guardMappedReads("sh File, (" + run.shFileName + ") read error !\n");
    run.size = static_cast<std::int32_t>(run.mapped.size);
    return true;
}

} // namespace vorn
