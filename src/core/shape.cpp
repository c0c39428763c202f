#include "core/shape.h"

#include "platform/fileio.h"
#include "platform/paths.h"

namespace vorn {

bool loadShape(Run& run) {
    ReadResult res = readWholeFile(pathOf(run.shFileName), run.shbuf);
    if (res != ReadResult::ok) {
        run.shbuf.clear();
        run.out.put("sh File, (");
        run.out.put(run.shFileName);
        run.out.put(res == ReadResult::openError ? ") open error !\n" : ") read error !\n");
        return false;
    }
    run.size = static_cast<std::int32_t>(run.shbuf.size());
    return true;
}

bool viewShape(Run& run) {
    // A file that cannot be mapped is read; one that fails a test fails it
    // again in loadShape, which prints the message.
    if (mapWholeFile(pathOf(run.shFileName), run.mapped) != MapResult::ok) return loadShape(run);
    if (run.mapped.data != nullptr) guardMappedReads("sh File, (" + run.shFileName + ") read error !\n");
    run.size = static_cast<std::int32_t>(run.mapped.size);
    return true;
}

} // namespace vorn
