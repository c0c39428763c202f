#include "rebuild/build.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "core/message.h"
#include "core/shape.h"
#include "platform/fileio.h"
#include "platform/newfile.h"
#include "platform/paths.h"
#include "rebuild/apply.h"
#include "workfile/name.h"
#include "workfile/shown.h"

namespace vorn {

// The rebuild's steps; memory that runs out in one of them fails it with its
// message, and the shape file is left as it was.
Status rebuildImage(Run& run, Sink& said, Rebuild* kept) {
    std::vector<std::uint8_t> loaded;
    fs::path dir;
    std::vector<std::string> names;
    try {
        if (!loadShape(run, said)) return Status::failure;
        // Every header check is made against the file as it was read, whatever
        // earlier entries have written.
        loaded = run.shbuf;
        dir = workDirPath(run);
        if (entryType(dir, true) == EntryType::none) return fail(said, "Work tmp dir of vertex files does not exist");
        if (ownedByAnotherUser(dir)) return fail(said, "Work tmp dir of vertex files belongs to another user");
        if (listDirectory(dir, names) != ListResult::ok) return fail(said, "Work tmp dir of vertex files cannot be read");
    } catch (const std::bad_alloc&) {
        return fail(said, "sh File, (", run.shFileName, ") read error !");
    }

    Rebuild own;
    Rebuild& rb = kept != nullptr ? *kept : own;
    rb = Rebuild{};
    rb.loaded = std::move(loaded);
    auto entryPath = [&](const std::string& name) { return shownName(textOf(dir / pathOf(name))); };
    auto read = [&](const VexEntry& e, std::vector<std::uint8_t>& contents) {
        return readWholeFile(dir / pathOf(e.name), contents) == ReadResult::ok;
    };
    return applyEntries(run, said, rb, names, entryPath, read);
}

Status build(Run& run) {
    if (rebuildImage(run, run.out) != Status::ok) return Status::failure;
    // The image goes back whole, changed or not, through a new file renamed
    // over the shape file: a failure at any step leaves the file as it was.
    std::string_view image(reinterpret_cast<const char*>(run.shbuf.data()), run.shbuf.size());
    bool written = false;
    try {
        written = replaceFile(pathOf(run.shFileName), image);
    } catch (const std::bad_alloc&) {
    }
    if (!written) return fail(run, "sh File, (", run.shFileName, ") open for wrinting error !");
    return Status::ok;
}

} // namespace vorn
