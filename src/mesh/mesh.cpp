#include "mesh/mesh.h"

#include <functional>
#include <new>

#include "mesh/apply.h"
#include "mesh/diff.h"
#include "mesh/json.h"
#include "mesh/obj.h"
#include "mesh/vex.h"
#include "mesh/view.h"
#include "mesh/work.h"
#include "platform/newfile.h"
#include "platform/paths.h"
#include "version.h"
#include "workfile/name.h"
#include "workfile/session.h"

namespace vorn {

namespace {

constexpr std::string_view kUsage =
    "Usage: vorn-mesh view <*.sh>             write <*.sh>.html, the blocks drawn\n"
    "       vorn-mesh obj <*.sh>              write <*.sh>.obj, the blocks as Wavefront OBJ\n"
    "       vorn-mesh vex [--transformed] <*.sh> <file.obj>\n"
    "                                         put the OBJ's coordinates into the VEX files;\n"
    "                                         --transformed: the OBJ is rotated or scaled on purpose\n"
    "       vorn-mesh diff <old.sh> <new.sh>  write <new.sh>.diff.html, what moved between them\n"
    "       vorn-mesh diff <*.sh>             write <*.sh>.diff.html, what vorn b <*.sh> would change\n"
    "       vorn-mesh json [--compact] <*.sh> print the blocks as JSON, for scripts;\n"
    "                                         --compact: the lists packed, for the add-on\n"
    "       vorn-mesh apply <*.sh> <edits.json>\n"
    "                                         put the edited vertices into the VEX files and the\n"
    "                                         shape file\n"
    "       vorn-mesh --help | --version      print this text, or the version\n"
    "The work directory is the one vorn e <*.sh> wrote.\n";

// Outputs go beside the shape file, never into the work directory, where the
// rebuild would take them for vertex files. Each is a new file renamed into
// place: a link of that name is replaced, never what it names. The text is
// handed to `put` in pieces by make(put), which prints its own message when
// it fails; nothing is left of the file then.
Status writeOutput(MeshRun& run, const std::string& extension,
                   const std::function<bool(const std::function<bool(std::string_view)>&)>& make) {
    std::filesystem::path path = outputPath(run, extension);
    std::string name = textOf(path);
    Directory dir;
    NewFile file;
    bool begun = openDirectory(path.parent_path(), dir) && beginNewFile(dir, path.filename(), file);
    bool written = begun;
    auto put = [&](std::string_view text) { return written = written && putNewFile(file, text); };
    if (begun && !make(put) && written) return Status::failure;
    if (!written || !finishNewFile(file)) {
        run.out.put(name);
        run.out.put(": cannot be written\n");
        return Status::failure;
    }
    run.out.put("wrote ");
    run.out.put(name);
    run.out.put('\n');
    return Status::ok;
}

Status writeOutput(MeshRun& run, const std::string& extension, std::string_view text) {
    return writeOutput(run, extension, [&](const auto& put) { return put(text); });
}

Status meshView(MeshRun& run) {
    WorkSet set;
    std::string page;
    if (!listWorkSet(run, set) || !viewPage(run, set, page)) return Status::failure;
    return writeOutput(run, "html", page);
}

Status meshObj(MeshRun& run) {
    WorkSet set;
    if (!listWorkSet(run, set)) return Status::failure;
    std::vector<std::int64_t> leftOut;
    return writeOutput(run, "obj", [&](const auto& put) {
        if (!objText(run, set, shapeBaseName(run.shFileName), leftOut, put)) return false;
        std::int64_t total = 0;
        for (std::int64_t n : leftOut) total += n;
        if (total == 0) return true;
        run.out.put("notice: ");
        run.out.num(total);
        run.out.put(total == 1 ? " face left out" : " faces left out");
        run.out.put(" for naming vertices outside its block (");
        bool first = true;
        for (std::size_t j = 0; j < leftOut.size(); ++j) {
            if (leftOut[j] == 0) continue;
            if (!first) run.out.put(", ");
            first = false;
            run.out.put("block ");
            run.out.num(static_cast<std::int64_t>(j));
            run.out.put(": ");
            run.out.num(leftOut[j]);
        }
        run.out.put(")\n");
        return true;
    });
}

} // namespace

std::filesystem::path outputPath(const MeshRun& run, const std::string& extension) {
    return pathOf(run.shFileName).parent_path() / pathOf(shapeBaseName(run.shFileName) + "." + extension);
}

Status meshMain(MeshRun& run, const std::vector<std::string>& given) {
    std::vector<std::string> args = given;
    bool transformed = args.size() > 1 && args[0] == "vex" && args[1] == "--transformed";
    if (transformed) args.erase(args.begin() + 1);
    bool compact = args.size() > 1 && args[0] == "json" && args[1] == "--compact";
    if (compact) args.erase(args.begin() + 1);
    std::string command = args.empty() ? "" : args[0];
    if (args.size() == 1 && command == "--help") {
        run.out.put(kUsage);
        return Status::ok;
    }
    if (args.size() == 1 && command == "--version") {
        run.out.put("vorn-mesh ");
        run.out.put(kVornVersion);
        run.out.put('\n');
        return Status::ok;
    }
    bool known = (command == "view" || command == "obj" || command == "json") ? args.size() == 2
                 : command == "diff" ? args.size() == 2 || args.size() == 3
                                     : (command == "vex" || command == "apply") && args.size() == 3;
    if (!known || args[1].empty() || (args.size() == 3 && args[2].empty())) {
        run.out.put(kUsage);
        return Status::usage;
    }
    run.shFileName = args[1];
    // Every command but the comparison of two shape files reads the work set
    // of the one it is given: one run at a time on it.
    WorkSetLock lock;
    if (!(command == "diff" && args.size() == 3) && !openSession(run.out, run.shFileName, lock))
        return Status::failure;
    // A work set or an OBJ file too large for the memory there is: one
    // message, and the files a failed step would write stay as they were.
    try {
        if (command == "view") return meshView(run);
        if (command == "obj") return meshObj(run);
        if (command == "diff" && args.size() == 2) {
            std::string page;
            if (!previewPage(run, args[1], page)) return Status::failure;
            return writeOutput(run, "diff.html", page);
        }
        if (command == "json") return compact ? meshJsonCompact(run) : meshJson(run);
        if (command == "apply") return meshApply(run, args[2]);
        if (command == "diff") {
            std::string page;
            if (!diffPage(run, args[1], args[2], page)) return Status::failure;
            run.shFileName = args[2];  // the page goes beside the new file
            return writeOutput(run, "diff.html", page);
        }
        return meshVex(run, args[2], transformed);
    } catch (const std::bad_alloc&) {
        run.out.put(run.shFileName);
        run.out.put(": not enough memory\n");
        return Status::failure;
    }
}

} // namespace vorn
