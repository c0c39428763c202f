// One run at a time on a shape file: every run of vorn and vorn-mesh that
// reads or writes a shape file's work set holds the lock on it (see
// platform/workset/worklock.h), and before anything else finishes or undoes a write
// of the work set that a killed run left (platform/workset/workset.h).
#pragma once
#include <string_view>

#include "platform/console/sink.h"
#include "platform/workset/worklock.h"

namespace vorn {

// How long a run waits for another one on the same shape file.
inline constexpr int kLockWaitMs = 3000;

// Takes the lock on the work set of `shFileName` (waiting up to waitMs) and recovers an interrupted
// write, printing its notice. False after printing the refusal, when another
// run holds the lock past waitMs or an interrupted write cannot be
// finished or undone: the run must write nothing. A lock file that cannot be
// made (a directory the user may not write, or none) is no refusal: such a
// run cannot write the work set either, and fails at its own first write.
bool openSession(Sink& out, std::string_view shFileName, WorkSetLock& lock, int waitMs = kLockWaitMs);

} // namespace vorn
