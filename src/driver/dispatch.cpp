/*
 * Turns the two arguments into one operation on the run, opening the work-file session first, and
 * returns that operation's status unchanged.
 */
#include "driver/dispatch.h"

#include "extract/ext.h"
#include "rebuild/build.h"
#include "workfile/session.h"

namespace vorn {

Status vornMain(Run& run, const std::vector<std::string>& args) {
    if (args.size() != 2) {
        run.out.put("Usage: vorn <options> <*.sh>...\n\n");
        return Status::usage;
    }
    run.shFileName = args[1];
    // Only the first character names the operation; the test is case-sensitive.
    char letter = args[0].empty() ? '\0' : args[0][0];
    // Declared outside the switch so that it lives until ext or build has returned.
    WorkSetLock lock;
    // An unknown letter skips the session and ends in the usage status.
    if ((letter == 'e' || letter == 'o' || letter == 'b') && !openSession(run.out, run.shFileName, lock))
        return Status::failure;
    switch (letter) {
    case 'e': return ext(run, ExtractMode::counted);
    case 'o': return ext(run, ExtractMode::backward);
    case 'b': return build(run);
    default: run.out.put("Wrong op.\n"); return Status::usage;
    }
}

} // namespace vorn
