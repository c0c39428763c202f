/*
 * Takes the lock on a shape file's work set, then settles a write that was cut off, before the
 * caller goes on. The lock has to come first, since recovery works on files another run might be
 * using. True lets the run continue; false comes only after a message has been printed.
 */
#include "workfile/session.h"

#include <string>

#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/workset/workset.h"
#include "workfile/name.h"
#include "workfile/shown.h"
#include "workfile/text.h"

namespace vorn {

bool openSession(Sink& out, std::string_view shFileName, WorkSetLock& lock, int waitMs) {
    const std::filesystem::path work = workDirPath(shFileName);
    const std::string shape = shownName(shFileName), dir = shownName(textOf(work));
    switch (lockWorkSet(work, lock, lockWaitMs(waitMs))) {
    case LockResult::held: break;
    // Without the lock, recovery is skipped too, and the run goes on with no notice.
    case LockResult::cannot: return true;
    case LockResult::busy:
        out.put(shape);
        out.put(": another run of vorn or vorn-mesh is working on it and its work files; try again once it has ended");
        out.put(kNothingWritten);
        out.put('\n');
        return false;
    }
    switch (recoverWorkSet(work, pathOf(shFileName))) {
    case Recovery::none: return true;
    case Recovery::undone:
        out.put("notice: a write of " + dir + " that was cut off is undone; its files are as they were before it\n");
        return true;
    case Recovery::finished:
        out.put("notice: a write of " + dir + " that was cut off is finished\n");
        return true;
    case Recovery::shapeLeft:
        out.put("notice: a write of " + dir + " that was cut off is finished; " + shape +
                " changed since and is left as it is\n");
        return true;
    // Leaves the switch for the message at the end, while stuck prints its own and returns.
    case Recovery::failed: break;
    case Recovery::stuck:
        out.put(dir + ": a write that was cut off cannot be finished now (" + dir + "/" + std::string(kIntentRecord) +
                " tells what it writes); make room on the disk or mend the work files' permissions and run again" +
                std::string(kNothingWritten) + "\n");
        return false;
    }
    // Only the last path component is wanted: for a.shp the names shown are .vorn-new.tmp_a.shp
    // and .vorn-old.tmp_a.shp.
    const std::string name = shownName(textOf(work.filename()));
    out.put(dir + ": a write that was cut off can be neither finished nor undone; look into .vorn-new." + name +
            " and .vorn-old." + name + " beside it" + std::string(kNothingWritten) + "\n");
    return false;
}

} // namespace vorn
